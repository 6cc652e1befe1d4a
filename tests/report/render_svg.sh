#!/usr/bin/env bash
# Renders a report figure with headless Chromium, to check by eye that it
# draws as meant (Chromium is not needed to build or test tarnwick).
#
# Usage: tests/report/render_svg.sh FIGURE.svg OUTPUT.png [WIDTH HEIGHT]
#
# The size defaults to the figure's own width and height. The script first
# checks that the file is well-formed XML (with xmllint, when installed)
# and holds no script and no external reference, then takes a screenshot
# of it in a fresh, throw-away browser profile. Debian: apt-get install -y
# chromium (and libxml2-utils for xmllint).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 FIGURE.svg OUTPUT.png [WIDTH HEIGHT]" >&2
  exit 1
fi
svg="$1"
png="$2"
if [ ! -f "$svg" ]; then
  echo "render_svg.sh: no file '$svg'" >&2
  exit 1
fi
svg_abs="$(cd "$(dirname "$svg")" && pwd)/$(basename "$svg")"

width="${3:-}"
height="${4:-}"
if [ -z "$width" ] || [ -z "$height" ]; then
  # The width and height attributes of the root element.
  width=$(grep -o -m1 '<svg[^>]*' "$svg" | sed -n 's/.* width="\([0-9.]*\)".*/\1/p')
  height=$(grep -o -m1 '<svg[^>]*' "$svg" | sed -n 's/.* height="\([0-9.]*\)".*/\1/p')
  width="${width%.*}"
  height="${height%.*}"
fi

if command -v xmllint >/dev/null 2>&1; then
  xmllint --noout "$svg"
  echo "render_svg.sh: $svg is well-formed XML"
else
  echo "render_svg.sh: xmllint not installed; XML not checked" >&2
fi
if grep -q -i -E '<script|href=|@import|url\(' "$svg"; then
  echo "render_svg.sh: $svg holds a script or an external reference" >&2
  exit 1
fi

browser=""
for b in chromium chromium-browser google-chrome; do
  if command -v "$b" >/dev/null 2>&1; then browser="$b"; break; fi
done
if [ -z "$browser" ]; then
  echo "render_svg.sh: no Chromium found (Debian: apt-get install -y chromium)" >&2
  exit 1
fi

profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --disable-background-networking --disable-component-update
       --disable-sync --no-first-run --hide-scrollbars "--user-data-dir=$profile"
       "--window-size=${width},${height}" "--screenshot=$(cd "$(dirname "$png")" && pwd)/$(basename "$png")")
if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi
"$browser" "${flags[@]}" "file://$svg_abs" >/dev/null 2>&1
if [ ! -s "$png" ]; then
  echo "render_svg.sh: Chromium wrote no picture" >&2
  exit 1
fi
echo "render_svg.sh: wrote $png (${width}x${height})"
