#!/usr/bin/env bash
# Plants each fault of tests/faults/planted_faults.tsv in turn in a copy of
# the tree (never in the checkout), rebuilds the test programs the fault
# names, runs the named tests and requires that one of them fails. Prints a
# table, one row a fault, and exits 1 when a fault was not caught, when its
# text does not occur exactly once in its file (the list is stale), when the
# planted tree does not build, or when a named filter selects no test or
# fails before any fault is planted.
#
#   .ci/check_planted_faults.sh [LIST]
#
# The copy is configured and built once in one build folder; each fault then
# recompiles the one file it changed (and the one the previous fault put
# back) and relinks. JOBS (default 2) sets the build's parallel jobs,
# PLANTED_FAULTS_KEEP=1 keeps the copy and the logs, PLANTED_FAULTS_ONLY a
# regular expression of the faults to plant (all by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
list=$(cd "$(dirname "${1:-$root/tests/faults/planted_faults.tsv}")" && pwd)/$(basename "${1:-planted_faults.tsv}")
jobs=${JOBS:-2}
only=${PLANTED_FAULTS_ONLY:-}
[ -f "$list" ] || { echo "check_planted_faults: no list $list" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/planted-faults.XXXXXX")
if [ "${PLANTED_FAULTS_KEEP:-0}" = 1 ]; then
  echo "copy and logs kept in $work"
else
  trap 'rm -rf "$work"' EXIT
fi
copy=$work/tree
build=$work/build
logs=$work/logs
mkdir -p "$copy" "$logs"
(cd "$root" && tar --exclude=./.git --exclude='./build*' -cf - .) | (cd "$copy" && tar -xf -)

# The list: name, file, tests, text, replacement; "\n" a line break.
names=() files=() tests=() texts=() repls=()
while IFS= read -r line || [ -n "$line" ]; do
  [[ -z "$line" || "$line" == \#* ]] && continue
  name=${line%%$'\t'*}; rest=${line#*$'\t'}
  file=${rest%%$'\t'*}; rest=${rest#*$'\t'}
  filters=${rest%%$'\t'*}; rest=${rest#*$'\t'}
  text=${rest%%$'\t'*}
  if [[ "$rest" == *$'\t'* ]]; then repl=${rest#*$'\t'}; else repl=; fi
  if [ -z "$name" ] || [ -z "$file" ] || [ -z "$filters" ] || [ -z "$text" ]; then
    echo "check_planted_faults: $list: a line without its four fields: $line" >&2
    exit 1
  fi
  if [ -n "$only" ] && ! [[ "$name" =~ $only ]]; then continue; fi
  names+=("$name"); files+=("$file"); tests+=("$filters")
  texts+=("${text//\\n/$'\n'}"); repls+=("${repl//\\n/$'\n'}")
done < "$list"
[ ${#names[@]} -gt 0 ] || { echo "check_planted_faults: no fault to plant" >&2; exit 1; }

# The programs named, and the distinct program=filter pairs.
declare -A programs=() pairs=()
for filters in "${tests[@]}"; do
  for pair in $filters; do
    programs[${pair%%=*}]=1
    pairs[$pair]=1
  done
done

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
echo "== Configuring and building the copy (${#names[@]} faults, programs: ${!programs[*]}) =="
cmake -S "$copy" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=ON \
  -DTARNWICK_REQUIRE_TESTS=ON > "$logs/configure.txt" 2>&1 ||
  { cat "$logs/configure.txt"; exit 1; }
build_programs() { cmake --build "$build" -j "$jobs" --target "$@"; }
build_programs "${!programs[@]}" > "$logs/build.txt" 2>&1 || { tail -50 "$logs/build.txt"; exit 1; }

export TEST_TMPDIR=$build/test_tmp
mkdir -p "$TEST_TMPDIR"
# Runs program=filter from the tests' folder; the status is the tests'.
run_pair() {
  local program=${1%%=*} filter=${1#*=}
  (cd "$build/tests" && timeout 600 "./$program" --gtest_filter="$filter" --gtest_brief=1 --gtest_fail_fast)
}

# Before any fault: each filter selects tests, and they pass.
echo "== The named tests without a fault =="
status=0
for pair in "${!pairs[@]}"; do
  program=${pair%%=*}
  if ! (cd "$build/tests" && "./$program" --gtest_list_tests --gtest_filter="${pair#*=}") | grep -q '^  '; then
    echo "check_planted_faults: $pair selects no test (the list is stale)"
    status=1
  elif ! run_pair "$pair" > "$logs/unplanted.txt" 2>&1; then
    tail -30 "$logs/unplanted.txt"
    echo "check_planted_faults: $pair fails before any fault is planted"
    status=1
  fi
done
[ $status -eq 0 ] || exit 1

results=() caught=0 missed=0 stale=0
start_all=$SECONDS
for n in "${!names[@]}"; do
  name=${names[$n]} file=${files[$n]} text=${texts[$n]} repl=${repls[$n]}
  target=$copy/$file
  started=$SECONDS
  if [ ! -f "$target" ]; then
    results+=("$name|$file|STALE: no such file|0"); stale=$((stale + 1)); continue
  fi
  # The file's bytes, trailing newlines included.
  original=$(cat "$target"; printf x); original=${original%x}
  without=${original//"$text"/}
  count=$(( (${#original} - ${#without}) / ${#text} ))
  if [ "$count" -ne 1 ]; then
    results+=("$name|$file|STALE: the text occurs $count times|0"); stale=$((stale + 1)); continue
  fi
  planted=${original/"$text"/"$repl"}
  printf '%s' "$planted" > "$target"
  filters=${tests[$n]}
  progs=()
  for pair in $filters; do progs+=("${pair%%=*}"); done
  verdict=
  if ! build_programs "${progs[@]}" > "$logs/$name.build.txt" 2>&1; then
    verdict="STALE: does not build (logs/$name.build.txt)"; stale=$((stale + 1))
  else
    for pair in $filters; do
      if ! run_pair "$pair" > "$logs/$name.txt" 2>&1; then verdict="caught by $pair"; break; fi
    done
    if [ -n "$verdict" ]; then caught=$((caught + 1)); else verdict="NOT CAUGHT by $filters"; missed=$((missed + 1)); fi
  fi
  # Put the file back; the next build recompiles it.
  printf '%s' "$original" > "$target"
  results+=("$name|$file|$verdict|$((SECONDS - started))")
  printf '  %-36s %s (%ss)\n' "$name" "$verdict" "$((SECONDS - started))"
done

echo
echo "== Planted faults =="
printf '%-36s %-38s %5s  %s\n' fault file secs result
for row in "${results[@]}"; do
  IFS='|' read -r name file verdict secs <<< "$row"
  printf '%-36s %-38s %5s  %s\n' "$name" "$file" "$secs" "$verdict"
done
echo "${#names[@]} faults: $caught caught, $missed not caught, $stale stale; $((SECONDS - start_all)) s"
[ $missed -eq 0 ] && [ $stale -eq 0 ]
