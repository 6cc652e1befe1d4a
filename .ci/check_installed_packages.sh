#!/usr/bin/env bash
# CI: run as root on a system where the Debian packages tarnwick and
# tarnwick-mpi are installed (.ci/bare-debian installs them in a bare
# Debian). Checks that each program is in /usr/bin with its manual page and
# prints the package's version, then runs the programs from /usr/bin on the
# bundled examples in /usr/share/doc/tarnwick/examples: the VCF converter,
# tarnwick on the README's example (a short schedule: the full one is run
# by the Quick start), the report, and tarnwick-mpi on two processes, whose
# result files must be tarnwick's on one thread byte for byte.
#
#   check_installed_packages.sh VERSION
set -euo pipefail

say() { echo "installed packages: $*"; }
fail() { say "$*" >&2; exit 1; }

[ $# -eq 1 ] || fail "usage: check_installed_packages.sh VERSION"
version=$1
examples=/usr/share/doc/tarnwick/examples
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT

for program in tarnwick tarnwick-report tarnwick-simulate tarnwick-vcf tarnwick-mpi; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
  [ -s "/usr/share/man/man1/$program.1.gz" ] || fail "no manual page /usr/share/man/man1/$program.1.gz"
done
if command -v man >/dev/null 2>&1; then
  man -w tarnwick >/dev/null || fail "man -w tarnwick finds no page"
fi
for program in tarnwick-report tarnwick-simulate tarnwick-vcf; do
  [ "$("$program" --version)" = "$program $version" ] || fail "$program --version is not '$program $version'"
done
[ "$(tarnwick -version)" = "tarnwick $version" ] || fail "tarnwick -version is not 'tarnwick $version'"
say "five programs and their pages in place, each at version $version"

# tarnwick-vcf links htslib: the converter on the bundled VCF.
tarnwick-vcf "$examples/example.vcf" --pops "$examples/example_pops.txt" --out "$run/example" > "$run/vcf.txt" ||
  { cat "$run/vcf.txt" >&2; fail "tarnwick-vcf failed on $examples/example.vcf"; }
[ -s "$run/example.txt" ] || fail "tarnwick-vcf wrote no $run/example.txt"

schedule=(-seed 20270103 -n 500 -thin 5 -burn 1000 -nbp 5 -pilot 500)
tarnwick "${schedule[@]}" -od "$run" "$examples/snps.txt" > "$run/console.txt" ||
  { cat "$run/console.txt" >&2; fail "tarnwick failed on $examples/snps.txt"; }
for f in snps.sel snps_fst.txt snps_AccRte.txt snps_Verif.txt snps_seed.txt; do
  [ -s "$run/$f" ] || fail "tarnwick left no $f"
done
[ "$(wc -l < "$run/snps_fst.txt")" -eq 51 ] || fail "snps_fst.txt does not hold 50 loci"
tarnwick-report "$run/snps" > "$run/report.txt" ||
  { cat "$run/report.txt" >&2; fail "tarnwick-report failed"; }
for f in snps_report.tsv snps_report.svg; do
  [ -s "$run/$f" ] || fail "tarnwick-report wrote no $f"
done
say "tarnwick-vcf, tarnwick and tarnwick-report ran from /usr/bin on the bundled examples"

mkdir "$run/mpi"
mpirun --allow-run-as-root --oversubscribe -np 2 \
  tarnwick-mpi "${schedule[@]}" -od "$run/mpi" "$examples/snps.txt" > "$run/mpi_console.txt" 2>&1 ||
  { cat "$run/mpi_console.txt" >&2; fail "tarnwick-mpi failed on two processes"; }
mkdir "$run/one"
tarnwick "${schedule[@]}" -threads 1 -od "$run/one" "$examples/snps.txt" > /dev/null
for f in snps.sel snps_fst.txt snps_AccRte.txt snps_Verif.txt; do
  cmp "$run/mpi/$f" "$run/one/$f" || fail "tarnwick-mpi on two processes and tarnwick on one thread differ in $f"
done
say "tarnwick-mpi on two processes wrote tarnwick's bytes"
