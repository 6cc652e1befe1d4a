#!/usr/bin/env bash
# Regenerates every example data set and its truth table with the exact
# commands below. The output is the same, byte for byte, on every x86-64
# build of tarnwick-simulate.
#
# Usage: examples/make_examples.sh [path/to/tarnwick-simulate]
# (default: build/tarnwick-simulate under the repository root)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sim="${1:-$here/../build/tarnwick-simulate}"
if [ ! -x "$sim" ]; then
  echo "make_examples.sh: no executable tarnwick-simulate at '$sim'; build it first or pass its path" >&2
  exit 1
fi
cd "$here"

# Codominant allele counts: 100 loci, 5 populations, 4 alleles, 100 gene
# copies per population; 5 selected loci (3 divergent, 2 balancing).
"$sim" --kind codominant --output codominant --loci 100 --fst 0.05,0.1,0.1,0.15,0.2 \
  --alleles 4 --sample-size 100 --selected 0.05 --pos-share 0.6 \
  --alpha-pos 2.5 --alpha-neg -2 --seed 1

# Codominant SNPs for the README's quick start, small enough for the default
# schedule to run in well under a minute: 50 loci, 6 populations, 2 alleles,
# 100 gene copies per population; 5 selected loci (3 divergent, 2 balancing).
"$sim" --kind codominant --output snps --loci 50 --populations 6 \
  --fst 0.05,0.1,0.1,0.15,0.15,0.2 --alleles 2 --sample-size 100 \
  --selected 0.1 --pos-share 0.6 --alpha-pos 2.5 --alpha-neg -2 --seed 6

# Dominant band counts: 150 loci, 4 populations, 60 individuals each, Fis
# 0.1; 6 selected loci (3 divergent, 3 balancing).
"$sim" --kind dominant --output dominant --loci 150 --fst 0.1,0.15,0.2,0.25 \
  --sample-size 60 --fis 0.1 --selected 0.04 --pos-share 0.5 \
  --alpha-pos 2.5 --alpha-neg -2 --seed 2

# SNP genotype matrix: 50 loci, 4 populations, 25 individuals each, Fis
# 0.05, 2% missing codes; 5 selected loci (3 divergent, 2 balancing).
"$sim" --kind snp --output snp_matrix --loci 50 --fst 0.1,0.1,0.2,0.2 \
  --sample-size 25 --fis 0.05 --missing 0.02 --selected 0.1 --pos-share 0.6 \
  --alpha-pos 2.5 --alpha-neg -2 --seed 3

# Band intensities: 50 loci, 4 populations, 25 individuals each, Fis 0.1,
# 2% missing values, default intensity model; 5 selected loci (3 divergent,
# 2 balancing).
"$sim" --kind intensity --output intensity --loci 50 --fst 0.1,0.1,0.2,0.2 \
  --sample-size 25 --fis 0.1 --missing 0.02 --selected 0.1 --pos-share 0.6 \
  --alpha-pos 2.5 --alpha-neg -2 --seed 4

# Pooled reads: 50 loci, 6 pools of 50 individuals (100 gene copies each),
# read depth negative binomial of mean 40 (the default spread); 5 selected
# loci (3 divergent, 2 balancing). Also writes pool_pool_counts.txt, the
# pools' true allele counts the reads were drawn from, as a codominant
# genotype file.
"$sim" --kind pool --output pool --loci 50 --populations 6 \
  --fst 0.05,0.1,0.1,0.15,0.15,0.2 --pool-size 50 --coverage 40 \
  --selected 0.1 --pos-share 0.6 --alpha-pos 2.5 --alpha-neg -2 --seed 6
