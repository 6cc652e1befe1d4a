#!/usr/bin/env bash
# The readers for R and Python against what the programs write today:
# the fixtures of tests/readers/fixtures must be what the programs in
# BUILD_DIR write (a change of a writer shows here first, and the fixtures
# are then made anew with tests/readers/make_fixtures.sh), then R CMD check
# of the R package with its tests on them (an ERROR or a WARNING fails; the
# NOTEs are shown) and pytest of the Python module. About 15 s.
#
# Usage: .ci/check_readers.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "-- the fixtures are what the programs write"
bash tests/readers/make_fixtures.sh "$build" "$work/fixtures" 2> "$work/fixtures.log" ||
  { cat "$work/fixtures.log"; exit 1; }
if ! diff -r tests/readers/fixtures "$work/fixtures" > "$work/fixtures.diff"; then
  head -n 40 "$work/fixtures.diff"
  echo "tests/readers/fixtures differ from what the programs write: check the readers against the new files," \
       "then run tests/readers/make_fixtures.sh build tests/readers/fixtures"
  exit 1
fi

echo "-- R CMD check of R/"
(cd "$work" && R CMD build --no-manual "$root/R" > build.log 2>&1) || { cat "$work/build.log"; exit 1; }
status=0
(cd "$work" && TARNWICK_FIXTURES="$root/tests/readers/fixtures" _R_CHECK_FORCE_SUGGESTS_=true \
  R CMD check --no-manual tarnwick_*.tar.gz > check.log 2>&1) || status=$?
grep -E '^\* checking .*(NOTE|WARNING|ERROR)$' "$work/check.log" || true
result=$(grep -E '^Status: ' "$work/check.log" || echo "Status: no status")
echo "$result"
if [ "$status" -ne 0 ] || grep -qE 'WARNING|ERROR' <<< "$result"; then
  cat "$work/check.log"
  cat "$work"/tarnwick.Rcheck/tests/testthat.Rout* 2>/dev/null || true
  exit 1
fi
tail -n 6 "$work"/tarnwick.Rcheck/tests/testthat.Rout | grep -E 'FAIL|PASS'
# Every test must have run on the fixtures, none skipped.
grep -qE 'SKIP 0 \| PASS [1-9]' "$work"/tarnwick.Rcheck/tests/testthat.Rout ||
  { echo "the R tests skipped or ran none"; exit 1; }

echo "-- pytest of python/"
(cd python && PYTHONDONTWRITEBYTECODE=1 TARNWICK_FIXTURES="$root/tests/readers/fixtures" /usr/bin/python3 -m pytest -q -p no:cacheprovider tests)
