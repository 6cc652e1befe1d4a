#!/usr/bin/env bash
# Renders report figures in headless Chromium and checks, from the laid-out
# page, that no two text elements overlap and that every one lies on the
# page, and that none leaves the lower part of its page blank: the figure of
# a 39-population run (seven-digit logL labels, a long iteration axis), the
# genome figures of merged tables (200 000 loci; 10 equal chromosomes; the
# 23 human chromosomes), all made by make_scale_cases.py, and the figure of
# several chains. The genome axis must name the first and the last
# chromosome and carry the column's name, and the figure of 200 000 loci
# must stay small.
#
# Usage: tests/report/check_figure_layout.sh TARNWICK-REPORT WORKDIR
#
# Exit status 0 when the figures pass, 1 when one fails, 77 (skipped) when
# Chromium or python3 is missing. Debian: apt-get install -y chromium.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 TARNWICK-REPORT WORKDIR" >&2
  exit 1
fi
report="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"

browser=""
for b in chromium chromium-browser google-chrome; do
  if command -v "$b" >/dev/null 2>&1; then browser="$b"; break; fi
done
if [ -z "$browser" ] || ! command -v python3 >/dev/null 2>&1; then
  echo "check_figure_layout.sh: Chromium or python3 not found; skipped" >&2
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
python3 "$here/make_scale_cases.py" "$work"
"$report" "$work/pop39" > "$work/pop39.out"
"$report" "$work/genome.tsv" > "$work/genome.out"
"$report" "$work/ten.tsv" > "$work/ten.out"
"$report" "$work/human.tsv" > "$work/human.out"
# Panel C of several chains (a copy of the run will do for the layout).
cp "$work/pop39.sel" "$work/pop39_copy.sel"
cp "$work/pop39_fst.txt" "$work/pop39_copy_fst.txt"
"$report" -o "$work/chains" "$work/pop39" "$work/pop39_copy" > "$work/chains.out"
# The figure of the scores against a truth: loci with prob above 0.5 taken
# as selected, in the direction of their alpha.
awk 'NR == 1 { print "locus\tselected\talpha"; next }
     { s = $2 > 0.5; print $1 "\t" s "\t" (s ? ($4 < 0 ? -2 : 2) : 0) }' "$work/pop39_fst.txt" > "$work/pop39_truth.tsv"
"$report" -o "$work/scored" --truth "$work/pop39_truth.tsv" "$work/pop39" > "$work/scored.out"

# The page: the figure inline, and a script that measures every text
# element as laid out (getBoundingClientRect takes the rotation of the
# axis titles into account) and writes what it finds into the page.
measure='
<script>
const svg = document.querySelector("svg");
const page = svg.getBoundingClientRect();
const boxes = [...svg.querySelectorAll("text")].map(t => ({t: t.textContent, r: t.getBoundingClientRect()}));
const faults = [];
const slack = 0.5;
for (const b of boxes) {
  if (b.r.left < page.left - slack || b.r.right > page.right + slack || b.r.top < page.top - slack || b.r.bottom > page.bottom + slack)
    faults.push("off the page: \"" + b.t + "\"");
}
// Whatever is drawn (the white background aside) reaches the lowest tenth
// of the page: no panel is left empty.
let lowest = page.top;
for (const e of svg.querySelectorAll("text, circle, line, polyline, path, rect"))
  if (e !== svg.querySelector("rect")) lowest = Math.max(lowest, e.getBoundingClientRect().bottom);
if (page.bottom - lowest > 0.1 * page.height)
  faults.push("the lowest " + Math.round(100 * (page.bottom - lowest) / page.height) + " % of the page is blank");
for (let i = 0; i < boxes.length; ++i)
  for (let j = i + 1; j < boxes.length; ++j) {
    const a = boxes[i].r, b = boxes[j].r;
    if (a.left + slack < b.right && b.left + slack < a.right && a.top + slack < b.bottom && b.top + slack < a.bottom)
      faults.push("\"" + boxes[i].t + "\" overlaps \"" + boxes[j].t + "\"");
  }
document.getElementById("result").textContent = "texts=" + boxes.length + " faults=" + faults.length + "\n" + faults.join("\n");
</script>'

status=0
for figure in pop39_report genome_report ten_report human_report chains_report scored_truth; do
  html="$work/$figure.html"
  {
    echo '<!DOCTYPE html><html><head><meta charset="utf-8"><style>body{margin:0}</style></head><body>'
    sed '1{/^<?xml/d}' "$work/$figure.svg"
    echo '<pre id="result">not measured</pre>'
    echo "$measure"
    echo '</body></html>'
  } > "$html"
  profile="$(mktemp -d)"
  flags=(--headless --disable-gpu --disable-background-networking --disable-component-update
         --disable-sync --no-first-run "--user-data-dir=$profile" --dump-dom)
  if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi
  "$browser" "${flags[@]}" "file://$html" > "$work/$figure.dom" 2>/dev/null || true
  rm -rf "$profile"
  result="$(sed -n '/<pre id="result">/,/<\/pre>/p' "$work/$figure.dom" | sed 's/<[^>]*>//g')"
  echo "$figure: $result" | head -20
  case "$result" in
    *"faults=0"*) ;;
    *) status=1 ;;
  esac
  texts="$(echo "$result" | sed -n 's/.*texts=\([0-9]*\).*/\1/p' | head -1)"
  if [ -z "$texts" ] || [ "$texts" -lt 20 ]; then
    echo "$figure: the page was not measured (too few text elements: '${texts}')" >&2
    status=1
  fi
done

# The chromosome axis names the first and the last chromosome, under the
# name of the table's column.
for case in "ten chr1 chr10" "human chr1 chrX" "genome chr1 chr22"; do
  set -- $case
  for text in "$2" "$3" CHROM; do
    if ! grep -q ">$text</text>" "$work/$1_report.svg"; then
      echo "$1_report.svg: no label \"$text\" on the genome axis" >&2
      status=1
    fi
  done
done

# The genome figure of 200 000 loci draws one point per pixel of the loci
# that are no outliers: a few MB at most, not one point per locus.
size=$(stat -c %s "$work/genome_report.svg")
echo "genome_report.svg: $size bytes"
if [ "$size" -gt 5000000 ]; then
  echo "genome_report.svg is larger than 5 MB" >&2
  status=1
fi
exit $status
