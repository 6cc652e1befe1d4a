#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan), makes their seed
# corpora from the examples and the test fixtures, and runs each target for
# SECONDS (default 60). Inputs a target finds go to BUILD/found/TARGET and
# are used again by the next call; a crash, leak or timeout leaves its input
# in BUILD/crashes and makes this script exit with status 1.
#
#   fuzz/run.sh [SECONDS [TARGET ...]]      (BUILD is build-fuzz, or $FUZZ_BUILD)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-4}

mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_FUZZ=ON -DTARNWICK_BUILD_TESTS=OFF > "$build/cmake.log"
cmake --build "$build" -j "$jobs" > "$build/build.log"

data=tests/data_files
corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus" "$build/crashes"

# seed TARGET NAME SELECTOR FILE: FILE behind one selector byte (given in
# octal, or "" for none).
seed() {
  mkdir -p "$corpus/$1"
  if [ -n "$3" ]; then printf "\\$3" > "$corpus/$1/$2"; else : > "$corpus/$1/$2"; fi
  cat "$4" >> "$corpus/$1/$2"
}
for f in "$data"/golden/codominant.txt "$data"/golden/dominant.txt \
         examples/codominant.txt examples/dominant.txt examples/snps.txt; do
  seed genotype_file_fuzz "$(basename "$f")" "" "$f"
done
for f in "$data"/golden/intensity.txt examples/intensity.txt; do
  seed matrix_file_fuzz "$(basename "$f")" 000 "$f"
done
for f in "$data"/golden/snp.txt examples/snp_matrix.txt; do
  seed matrix_file_fuzz "snp_$(basename "$f")" 001 "$f"
done
seed discard_list_fuzz dominant_discard.txt "" "$data"/golden/dominant_discard.txt
printf '1 3\n' > "$corpus/discard_list_fuzz/two"
printf -- '-1\n+2 99999999999\n4x\n' > "$corpus/discard_list_fuzz/odd"
seed report_fuzz trace 000 "$data"/report/codominant_run/codominant.sel
seed report_fuzz fst 001 "$data"/report/codominant_run/codominant_fst.txt
seed report_fuzz names 002 "$data"/report/codominant_loci.tsv
for f in "$data"/vcf/diploid_sites.vcf "$data"/vcf/mixed_sites.vcf "$data"/vcf/mixed_sites.vcf.gz \
         "$data"/vcf/mixed_sites.bcf examples/example.vcf; do
  seed vcf_text_fuzz "$(basename "$f")" 000 "$f"
  seed vcf_text_fuzz "snp_$(basename "$f")" 001 "$f"
done
for f in "$data"/vcf/diploid_sites_pops.txt "$data"/vcf/mixed_sites_pops.txt examples/example_pops.txt; do
  seed vcf_pop_map_fuzz "$(basename "$f")" "" "$f"
done

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(genotype_file_fuzz matrix_file_fuzz discard_list_fuzz report_fuzz vcf_text_fuzz vcf_pop_map_fuzz)
fi
failed=()
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/$t" ] || { echo "== $t: not built (tarnwick-vcf needs htslib)"; continue; }
  mkdir -p "$build/found/$t"
  echo "== $t: ${seconds} s"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$build/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=16384 \
       -artifact_prefix="$build/crashes/$t-" -print_final_stats=1 \
       "$build/found/$t" "$corpus/$t" > "$build/$t.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/$t.log" | tail -2 || true
  else
    echo "$t failed: see $build/$t.log and $build/crashes/"
    tail -40 "$build/$t.log"
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi
