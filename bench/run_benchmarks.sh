#!/usr/bin/env bash
# Builds the benchmarks and runs them all: the kernel and sweep timings
# (Google Benchmark), the whole runs on simulated data of every kind and
# size with their gammaln floor ratios, and the speed-up of -threads.
#
#   bench/run_benchmarks.sh [BUILD_DIR [WORK_DIR]] [whole_runs.py options]
#
# BUILD_DIR defaults to build-bench in the source tree, WORK_DIR (simulated
# data, run outputs, JSON results) to BUILD_DIR/bench-work. Options such as
# --only CASES, --repeat N or --baseline OTHER_BUILD go to whole_runs.py.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=$src/build-bench
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
work=$build/bench-work
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then work=$1; shift; fi

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tarnwick_kernels_bench tarnwick_seeded_run tarnwick-simulate >/dev/null
mkdir -p "$work"

echo "== kernels and sweeps"
"$build/bench/tarnwick_kernels_bench" --benchmark_out="$work/kernels.json" --benchmark_out_format=json

echo
echo "== whole runs"
python3 "$src/bench/whole_runs.py" --build "$build" --work "$work" --json "$work/whole_runs.json" "$@"

echo
echo "== speed-up with -threads (same result files checked)"
python3 "$src/bench/thread_scaling.py" --build "$build" --work "$work" --json "$work/thread_scaling.json" --scale 5
