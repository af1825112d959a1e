#!/usr/bin/env bash
# Runs one bundled example in a scratch directory under build/: copies its files
# there, feeds its answers to the program and shows the listing. Further
# arguments go to the program, e.g. --report link.txt (written in that directory).
# Usage: examples/run_example.sh [2pl|3pl-normal|graded|nominal] [OPTION...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
name="${1:-2pl}"
[ $# -gt 0 ] && shift
source="$top/examples/$name"
[ -d "$source" ] || { echo "no example named $name" >&2; exit 2; }
run="$top/build/example-$name"
rm -rf "$run"
mkdir -p "$run"
cp "$source"/* "$run"/
cd "$run"
status=0
"$top/build/cclink" "$@" < answers.txt > screen.txt || status=$?
cat KOV.LIS
echo
echo "exit status $status; the run's files are in build/example-$name:"
ls -1 "$run"
exit "$status"
