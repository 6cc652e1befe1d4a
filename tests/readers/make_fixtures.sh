#!/usr/bin/env bash
# Writes the result files the R and Python readers are tested on: real
# outputs of every data kind, of several chains and of a chunked VCF
# conversion, made by the built programs from the bundled examples with a
# short schedule and fixed seeds, so the files come out the same, byte for
# byte, on every run.
#
# Usage: tests/readers/make_fixtures.sh BUILD_DIR OUT_DIR
#
# The committed fixtures are tests/readers/fixtures; CI writes a fresh set
# with the programs it built and compares the two, so a change in what the
# programs write cannot pass unnoticed by the readers.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: tests/readers/make_fixtures.sh BUILD_DIR OUT_DIR" >&2
  exit 1
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
cd "$out"

# Short: 100 kept samples after a burn-in of 200, two pilot runs of 200.
schedule=(-n 100 -thin 2 -burn 200 -nbp 2 -pilot 200)

# The input is copied in and named without a folder, so that the settings
# the run writes down (PREFIX_Verif.txt) are the same wherever this runs;
# the copy is removed afterwards.
run() { # NAME INPUT SEED OPTIONS...
  local name=$1 input=$2 seed=$3
  shift 3
  [ "$input" = "$name.txt" ] || cp "$input" "$name.txt"
  "$build/tarnwick" "${schedule[@]}" -seed "$seed" "$@" "$name.txt" > /dev/null
  rm "$name.txt"
}

run codominant "$root/examples/codominant.txt" 11 -out_pilot
cp "$root/tests/data_files/report/codominant_loci.tsv" codominant_loci.tsv
"$build/tarnwick-report" --names codominant_loci.tsv codominant > /dev/null

# Dominant, with two loci left out: they keep their numbers in every file,
# and the locus table still lists them.
printf '3 7\n' > dominant_discard.txt
run dominant "$root/examples/dominant.txt" 12 -out_freq -d dominant_discard.txt
rm dominant_discard.txt
{
  printf 'locus\tchrom\tpos\tmarker\n'
  for i in $(seq 1 150); do printf '%d\tlg%d\t%d\tb%03d\n' "$i" $(((i - 1) / 50 + 1)) $((i * 1000)) "$i"; done
} > dominant_loci.tsv
run snp_matrix "$root/examples/snp_matrix.txt" 13 -snp -out_freq
run intensity "$root/examples/intensity.txt" 14 -out_freq

# Pooled reads: 40 loci in 3 pools of 20 individuals, read depth about 30.
"$build/tarnwick-simulate" --kind pool --output pool_sim --loci 40 --fst 0.1,0.15,0.2 \
  --pool-size 20 --coverage 30 --seed 15 > /dev/null
run pool pool_sim.txt 15
rm pool_sim.txt pool_sim_truth.tsv pool_sim_pool_counts.txt

# Several chains of one model, and their pooled report.
for k in 1 2 3; do
  mkdir -p "chain$k"
  (cd "chain$k" && run snps "$root/examples/snps.txt" "2$k")
done
"$build/tarnwick-report" -o chains chain1/snps chain2/snps chain3/snps > /dev/null

# A VCF conversion in two chunks, each chunk run on its own beside its own
# locus table, and the merged table with its report.
cp "$root/examples/example.vcf" "$root/examples/example_pops.txt" .
"$build/tarnwick-vcf" example.vcf --pops example_pops.txt --snp --out vcf --chunk 193 > /dev/null
for part in 1 2; do
  run "vcf.part$part" "vcf.part$part.txt" "3$part" -snp
done
"$build/tarnwick-vcf" merge vcf --out merged.tsv > /dev/null
"$build/tarnwick-report" merged.tsv > /dev/null
rm example.vcf example_pops.txt

# The figures are not read back; they only weigh.
rm -f ./*.svg chain?/*.svg
