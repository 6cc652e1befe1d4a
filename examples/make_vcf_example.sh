#!/usr/bin/env bash
# Regenerates the bundled VCF example: examples/example.vcf (400 SNPs in 80
# samples of 4 populations, plus a few indels and multi-allelic sites that
# tarnwick-vcf skips, and two samples outside the population map),
# examples/example_pops.txt (the population map) and
# examples/example_truth.tsv (which SNPs were simulated under selection).
#
# The genotypes come from tarnwick-simulate's SNP matrix; the conversion to
# VCF below is deterministic, so the files are the same on every x86-64
# build of tarnwick-simulate.
#
# Usage: examples/make_vcf_example.sh [path/to/tarnwick-simulate]
# (default: build/tarnwick-simulate under the repository root)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sim="${1:-$here/../build/tarnwick-simulate}"
if [ ! -x "$sim" ]; then
  echo "make_vcf_example.sh: no executable tarnwick-simulate at '$sim'; build it first or pass its path" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 400 SNPs, 4 populations of 20 diploid individuals, Fis 0.05, 2% missing
# calls; 20 loci under selection (12 divergent, 8 balancing).
"$sim" --kind snp --output "$work/sim" --loci 400 --fst 0.05,0.1,0.15,0.2 \
  --sample-size 20 --fis 0.05 --missing 0.02 --selected 0.05 --pos-share 0.6 \
  --alpha-pos 2.5 --alpha-neg -2 --seed 7 >/dev/null

cd "$here"
names="north east south west"

# The matrix lines are individual, population, then one code per locus
# (ALT copies, -1 missing). The VCF lists its samples individual by
# individual (N01 E01 S01 W01 N02 ...), then two outgroup samples that the
# map leaves out. Every 40th SNP is followed by an indel and every 100th by
# a multi-allelic SNP, both carrying the SNP's calls.
awk -v names="$names" '
  BEGIN { split(names, pop_name, " "); split("NESW", letter, "") }
  {
    ind = $1; pop = $2
    if (ind > n_ind) n_ind = ind
    if (pop > n_pop) n_pop = pop
    n_loci = NF - 2
    for (i = 3; i <= NF; ++i) code[pop, ind, i - 2] = $i
  }
  function call(c) { return c == 0 ? "0/0" : c == 1 ? "0/1" : c == 2 ? "1/1" : "./." }
  function multi(c) { return c == 0 ? "0/0" : c == 1 ? "0/2" : c == 2 ? "1/2" : "./." }
  function calls(i, kind,    line, ind, pop) {
    line = ""
    for (ind = 1; ind <= n_ind; ++ind)
      for (pop = 1; pop <= n_pop; ++pop)
        line = line "\t" (kind == "multi" ? multi(code[pop, ind, i]) : call(code[pop, ind, i]))
    return line "\t0/0\t0/1"
  }
  END {
    split("A G C T G A T C A C G T", base, " ")
    print "##fileformat=VCFv4.2"
    print "##source=examples/make_vcf_example.sh (genotypes from tarnwick-simulate --kind snp --seed 7)"
    for (c = 1; c <= 3; ++c) print "##contig=<ID=chr" c ",length=1000000>"
    print "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">"
    header = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    for (ind = 1; ind <= n_ind; ++ind)
      for (pop = 1; pop <= n_pop; ++pop) header = header "\t" sprintf("%s%02d", letter[pop], ind)
    print header "\toutgroup1\toutgroup2"
    per_chrom = int((n_loci + 2) / 3)
    for (i = 1; i <= n_loci; ++i) {
      chrom = "chr" (1 + int((i - 1) / per_chrom))
      pos = 1000 * ((i - 1) % per_chrom + 1) + (i * 7919) % 500
      pair = 2 * ((i - 1) % 6)
      ref = base[pair + 1]; alt = base[pair + 2]
      printf "%s\t%d\tsnp%04d\t%s\t%s\t.\tPASS\t.\tGT%s\n", chrom, pos, i, ref, alt, calls(i, "snp")
      if (i % 40 == 0)
        printf "%s\t%d\tindel%04d\t%sT\t%s\t.\tPASS\t.\tGT%s\n", chrom, pos + 5, i, ref, ref, calls(i, "snp")
      if (i % 100 == 0)
        printf "%s\t%d\tmulti%04d\t%s\t%s,%s\t.\tPASS\t.\tGT%s\n", chrom, pos + 9, i, alt, ref, (ref == "A" ? "C" : "A"), calls(i, "multi")
    }
  }' "$work/sim.txt" > example.vcf

# The map: sample name and population name, population by population.
awk -v names="$names" 'BEGIN {
  split(names, pop_name, " "); split("NESW", letter, "")
  for (pop = 1; pop <= 4; ++pop)
    for (ind = 1; ind <= 20; ++ind) printf "%s%02d\t%s\n", letter[pop], ind, pop_name[pop]
}' > example_pops.txt

# The truth, keyed by the SNP ID: selected (0/1), locus effect, Fst.
awk 'NR == 1 { print "ID\tselected\talpha\tfst"; next }
     { printf "snp%04d\t%s\t%s\t%s\n", $1, $2, $3, $4 }' "$work/sim_truth.tsv" > example_truth.tsv
