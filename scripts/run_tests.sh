#!/usr/bin/env bash
# Installs what the tests need when it is missing, builds the program and the
# tests in build/ and runs every test. JOBS sets the parallel jobs (default: all
# processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
scripts/setup.sh --tests
cmake -S . -B build
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
