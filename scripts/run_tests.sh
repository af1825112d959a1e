#!/usr/bin/env bash
# Installs what the tests need when it is missing, builds the program and the
# tests in build/ and runs every test, then builds and checks the R package
# (its own tests, R CMD check and its agreement with the program). JOBS sets the
# parallel jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
scripts/setup.sh --tests --r
cmake -S . -B build
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
JOBS="$jobs" scripts/r-package.sh --check
