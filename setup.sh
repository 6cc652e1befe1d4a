#!/usr/bin/env bash
# Takes a Debian or Ubuntu machine from a fresh clone to a working build in
# build/:
#
#   ./setup.sh example   build tarnwick and run it on examples/snps.txt
#   ./setup.sh test      build the programs and every test, then run the tests
#
# What the step needs and the machine lacks is installed with apt-get when
# the script runs as root, or through sudo when that is there. Otherwise the
# script prints the one apt-get line to run as root and stops with status 1.
set -euo pipefail
cd "$(dirname "$0")"

if [ $# -ne 1 ] || { [ "$1" != example ] && [ "$1" != test ]; }; then
  echo "usage: ./setup.sh example|test" >&2
  exit 1
fi
step=$1

have() { command -v "$1" >/dev/null 2>&1; }
have_header() { [ -f "/usr/include/$1" ] || [ -f "/usr/local/include/$1" ]; }

# Debian package names. The program needs a C++17 compiler, CMake and make;
# the tests need GoogleTest as well, the VCF converter (built and tested
# only when pkg-config finds it) needs htslib, and -fast (likewise) Highway.
missing=()
have g++ || missing+=(g++)
have cmake || missing+=(cmake)
have make || missing+=(make)
if [ "$step" = test ]; then
  have_header gtest/gtest.h || missing+=(libgtest-dev)
  have pkg-config || missing+=(pkg-config)
  { have pkg-config && pkg-config --exists htslib; } || missing+=(libhts-dev)
  { have pkg-config && pkg-config --exists libhwy; } || missing+=(libhwy-dev)
fi

install_missing() {
  local line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  local as=()
  if ! have apt-get; then
    echo "setup.sh: this machine has no apt-get. Install a C++17 compiler, CMake 3.16 or later and make" >&2
    echo "(for the tests also GoogleTest and, for the VCF converter and -fast, htslib and Highway), then run ./setup.sh $step again." >&2
    exit 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    # sudo may ask for a password only when someone is there to type it.
    if have sudo && { [ -t 0 ] || sudo -n true 2>/dev/null; }; then
      as=(sudo)
    else
      echo "setup.sh: ./setup.sh $step needs ${missing[*]}. As root, run:" >&2
      echo "    $line" >&2
      echo "then run ./setup.sh $step again." >&2
      exit 1
    fi
  fi
  echo "setup.sh: installing ${missing[*]}"
  if ! { "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q update &&
         "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends "${missing[@]}"; }; then
    echo "setup.sh: apt-get could not install ${missing[*]}. As root, run:" >&2
    echo "    $line" >&2
    exit 1
  fi
}
[ ${#missing[@]} -eq 0 ] || install_missing

jobs=$(nproc 2>/dev/null || echo 2)
if [ "$step" = example ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARNWICK_REQUIRE_TESTS=OFF
  cmake --build build --target tarnwick -j "$jobs"
  ./build/tarnwick -od build examples/snps.txt
  echo "setup.sh: the results are in build/ (snps_fst.txt, snps.sel, snps_AccRte.txt, snps_Verif.txt, snps_seed.txt);"
  echo "examples/snps_truth.tsv tells which loci were simulated under selection."
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=ON -DTARNWICK_REQUIRE_TESTS=ON
  cmake --build build -j "$jobs"
  (cd build && ctest --output-on-failure -j "$jobs")
fi
