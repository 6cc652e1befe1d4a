#!/usr/bin/env bash
# The cost of a checkpoint at genome scale: its size per locus for every
# data kind, and the time to write one at 100 000 loci in 20 populations,
# as the difference between whole processes that build the state and write
# WRITES checkpoints or none (hyperfine, from Debian), divided by WRITES.
#
#   bench/checkpoint_cost.sh [BUILD_DIR [WORK_DIR]]
#
# WORK_DIR (default BUILD_DIR/bench-work) receives the checkpoints: put it
# on the file system the runs will use, since the sync dominates.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-bench}
work=${2:-$build/bench-work}
writes=20

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tarnwick_checkpoint_bench >/dev/null
mkdir -p "$work"
bench=$build/bench/tarnwick_checkpoint_bench

echo "== size of a checkpoint"
for kind in codominant dominant snp intensity; do
    for pops in 10 20; do "$bench" "$kind" 1000 "$pops" 1 "$work"; done
done

echo
echo "== time to write one at 100 000 loci in 20 populations ($writes writes against none)"
for kind in codominant snp; do
    hyperfine --runs 5 --warmup 1 --export-json "$work/checkpoint_$kind.json" \
        "$bench $kind 100000 20 $writes $work" "$bench $kind 100000 20 0 $work"
    python3 - "$work/checkpoint_$kind.json" "$writes" "$kind" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
writes, kind = int(sys.argv[2]), sys.argv[3]
medians = [statistics.median(r["times"]) for r in results]
print(f"{kind}: {(medians[0] - medians[1]) / writes:.3f} s a checkpoint (median of whole processes)")
PY
done
