#!/usr/bin/env bash
# The power-analysis pipeline end to end, as a user runs it:
#   tarnwick-simulate --vcf -> tarnwick-vcf -> tarnwick -> tarnwick-report --truth --bed
# Checks that the VCF converts back to the simulated matrix byte for byte,
# that the scores at q 0.05 are those recounted here from the report table
# and the truth, and that the BED holds exactly the outliers of the report.
#
# Usage: simulated_pipeline.sh SIMULATE VCF TARNWICK REPORT WORKDIR
set -euo pipefail
simulate=$1 vcf=$2 tarnwick=$3 report=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "simulated_pipeline: $*" >&2; exit 1; }

# Ancestral frequencies away from 0 and 1, so that no site is monomorphic
# and the conversion keeps every locus in its place.
"$simulate" --kind snp --output sim --loci 100 --populations 4 --fst 0.08 --sample-size 40 \
  --selected 0.1 --alpha-pos 2 --alpha-neg -2 --ancestral 0.1:0.9 --seed 11 --vcf
"$vcf" sim.vcf --pops sim_pops.txt --out data --snp --quiet > convert.out
cmp -s data.txt sim.txt || fail "the matrix converted from sim.vcf differs from sim.txt"

"$tarnwick" -snp -od . -n 500 -thin 5 -burn 5000 -nbp 5 -pilot 500 -seed 5 data.txt > run.out 2>&1 ||
  fail "tarnwick failed: $(tail -3 run.out)"
"$report" --names data_loci.tsv --truth sim_truth.tsv --bed outliers.bed data > report.out ||
  fail "tarnwick-report failed"

# Recounted from data_report.tsv (the call at FDR 0.05 and the sign of
# alpha) against the truth (locus = ID = POS of the simulated VCF).
expected=$(awk -F'\t' '
  FNR == 1 { next }
  FILENAME == ARGV[1] { truth[$1] = $2 == 0 ? "n" : ($3 > 0 ? "d" : "b"); next }
  {
    t = truth[$4]
    if (t != "n") { sel["all"]++; sel[t == "d" ? "diversifying" : "balancing"]++ }
    if ($12 == "-") next
    c = $10 > 0 ? "diversifying" : "balancing"
    called["all"]++; called[c]++
    if (t != "n") good["all"]++
    if ((c == "diversifying" && t == "d") || (c == "balancing" && t == "b")) good[c]++
  }
  END {
    split("all diversifying balancing", k, " ")
    for (i = 1; i <= 3; ++i) printf "%s %d %d %d\n", k[i], sel[k[i]], called[k[i]], good[k[i]]
  }' sim_truth.tsv data_report.tsv)
scored=$(awk -F'\t' '$1 == "0.05" { print $2, $3, $4, $5 }' data_truth.tsv)
[ "$expected" = "$scored" ] || fail "scores at q 0.05: $scored; recounted: $expected"
awk '$2 == "all" && $4 > 0 { found = 1 } END { exit !found }' <(tr '\t' ' ' < data_truth.tsv) ||
  fail "no locus called at any q: the pipeline shows nothing"

# The BED: one line per outlier at 0.05, on contig sim at 0-based POS - 1.
bed=$(awk -F'\t' 'NR > 1 && $12 != "-" { printf "sim\t%d\t%d\t%s\n", $3 - 1, $3, $4 }' data_report.tsv)
[ "$bed" = "$(cut -f1-4 outliers.bed)" ] || fail "outliers.bed does not list the outliers of data_report.tsv"
echo "simulated_pipeline: $(awk -F'\t' '$1 == "0.05" && $2 == "all" { print $4 " called, " $5 " true of " $3 " selected at q 0.05" }' data_truth.tsv)"
