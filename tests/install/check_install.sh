#!/usr/bin/env bash
# Installs a build into a scratch folder (as a package build does, with
# DESTDIR) and checks that exactly the programs the build made are there,
# each with its manual page, and nothing else: a build without htslib or
# MPI must not install the page of a program it left out.
#
#   check_install.sh CMAKE BUILD_DIR SCRATCH_DIR PROGRAM...
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: check_install.sh CMAKE BUILD_DIR SCRATCH_DIR PROGRAM..." >&2; exit 2; }
cmake=$1 build=$2 scratch=$3
shift 3

rm -rf "$scratch"
mkdir -p "$scratch"
DESTDIR="$scratch/root" "$cmake" --install "$build" --prefix /usr > "$scratch/install.log"

expected=$(for p in "$@"; do echo "usr/bin/$p"; echo "usr/share/man/man1/$p.1"; done | LC_ALL=C sort)
installed=$(cd "$scratch/root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$installed" != "$expected" ]; then
  echo "installed files (<) differ from the programs built and their pages (>):"
  diff <(echo "$installed") <(echo "$expected") || true
  exit 1
fi
for p in "$@"; do
  [ -x "$scratch/root/usr/bin/$p" ] || { echo "usr/bin/$p is not executable"; exit 1; }
done
echo "installed: $(echo "$installed" | tr '\n' ' ')"
