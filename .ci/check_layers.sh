#!/usr/bin/env bash
# Checks that every include between the folders of src/ follows the declared
# layers: a folder may include only the folders listed for it (and itself).
# Exits 1, naming each include that goes against them, or a folder that is
# not declared here. The same graph is described in CMakeLists.txt and in
# the README's "Layout of the code"; change the three together.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A allowed=(
  [random]=""
  [kernels]=""
  [model]="random kernels"
  [engine]="model random"
  [genotype]="engine model random"
  [intensity]="engine model random"
  [numbers]=""
  [io]="model random"
  [driver]="genotype intensity engine io numbers model kernels random"
  [mpi]="driver genotype intensity engine io numbers model kernels random"
  [simulate]="random numbers"
  [report]="io numbers"
  [vcf]="io numbers model"
)

status=0
# The declared order itself must be one-way: no two layers allow each other.
for a in "${!allowed[@]}"; do
  for b in ${allowed[$a]}; do
    if [[ " ${allowed[$b]:-} " == *" $a "* ]]; then
      echo "layers $a and $b are declared to include each other"
      status=1
    fi
  done
done
for dir in */; do
  dir=${dir%/}
  if [[ ! -v "allowed[$dir]" ]]; then
    echo "src/$dir: a folder without a declared layer"
    status=1
    continue
  fi
  while IFS=: read -r file line include; do
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$include")
    [[ $target == "$dir" ]] && continue
    if [[ " ${allowed[$dir]} " != *" $target "* ]]; then
      echo "src/$file:$line: $dir includes $target, which its layer does not allow"
      status=1
    fi
  done < <(grep -n -H -E '^[[:space:]]*#[[:space:]]*include "[^/"]+/' "$dir"/* || true)
done
# The engine's scratch is the engine's own: the moves reach it through the
# sweeps, and no folder but src/engine names engine_internal.
while IFS= read -r use; do
  echo "src/${use#./}: only the engine reaches its scratch (engine_internal)"
  status=1
done < <(grep -rn "engine_internal" --include='*.hpp' --include='*.cpp' . | grep -v '^\./engine/' || true)
[ $status -eq 0 ] && echo "layers: every include follows the declared order"
exit $status
