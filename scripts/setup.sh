#!/usr/bin/env bash
# Installs with apt-get what building cclink needs and this machine lacks:
#   scripts/setup.sh           the program: g++, cmake, the JSON, TOML, CSV and
#                              matrix (Eigen) libraries, Boost.Math
#   scripts/setup.sh --tests   also the tests: GoogleTest, clang and its fuzzer
#                              runtime, rsvg-convert and xmllint for the pictures
#   scripts/setup.sh --bench   also Google Benchmark (with or without --tests)
#   scripts/setup.sh --windows also the Windows cross-compiler (mingw-w64, posix
#                              threads) and wine64 to run its program
#   scripts/setup.sh --r       also R with what the R package r/cclink needs to
#                              build, test and document itself: cpp11, jsonlite,
#                              testthat, roxygen2
# Nothing is installed, and the package lists are not updated, when nothing is
# missing. Runs apt-get itself as root, through sudo otherwise; without either
# it names what to install and fails.
set -euo pipefail

tests=0
bench=0
windows=0
r=0
for arg in "$@"; do
  case "$arg" in
    --tests) tests=1 ;;
    --bench) bench=1 ;;
    --windows) windows=1 ;;
    --r) r=1 ;;
    *) echo "usage: scripts/setup.sh [--tests] [--bench] [--windows] [--r]" >&2; exit 2 ;;
  esac
done

have_command() { command -v "$1" >/dev/null 2>&1; }
# True when a file matching the pattern exists somewhere below directory.
have_file() { [ -n "$(find "$1" -name "$2" -print -quit 2>/dev/null)" ]; }

need=()
have_command g++ || need+=(g++)
have_command cmake || need+=(cmake)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -f /usr/include/toml++/toml.h ] || need+=(libtomlplusplus-dev)
[ -f /usr/include/csv.h ] || need+=(libcsv-dev)
[ -f /usr/include/boost/math/distributions/students_t.hpp ] || need+=(libboost-dev)
[ -f /usr/include/eigen3/Eigen/Core ] || need+=(libeigen3-dev)
if [ "$tests" -eq 1 ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  have_command clang++ || need+=(clang)
  have_file /usr/lib 'libclang_rt.fuzzer-*.a' || have_file /usr/lib 'libclang_rt.fuzzer.a' || need+=(libclang-rt-dev)
  have_command rsvg-convert || need+=(librsvg2-bin)
  have_command xmllint || need+=(libxml2-utils)
fi
if [ "$bench" -eq 1 ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
fi
if [ "$windows" -eq 1 ]; then
  have_command x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix)
  have_command wine64 || [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
fi
if [ "$r" -eq 1 ]; then
  have_command Rscript || need+=(r-base-core)
  # R's own build configuration names the compilers and libraries a package
  # links against; r-base-dev brings them.
  [ -f /usr/share/R/share/make/shlib.mk ] && have_command make || need+=(r-base-dev)
  for package in cpp11 jsonlite testthat roxygen2; do
    [ -f "/usr/lib/R/site-library/$package/DESCRIPTION" ] ||
      [ -f "/usr/lib/R/library/$package/DESCRIPTION" ] || need+=("r-cran-$package")
  done
fi
[ ${#need[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif have_command sudo; then
  as_root=(sudo)
else
  echo "missing: ${need[*]}; as root: apt-get install ${need[*]}" >&2
  exit 1
fi
if ! have_command apt-get; then
  echo "missing: ${need[*]} (Debian package names); install them with this system's package manager" >&2
  exit 1
fi
echo "installing ${need[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
