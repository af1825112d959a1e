#!/usr/bin/env bash
# Runs one case through the program in a scratch directory and compares what it
# wrote with the expected files of the case, byte for byte: the listing (its
# time of day masked), every file the run created, the console, the standard
# error output and the exit status.
#   tests/expected/compare_run.sh BINARY INPUTS EXPECTED
#   tests/expected/compare_run.sh --record BINARY INPUTS EXPECTED
# INPUTS holds answers.txt (the keyboard) and the run's input files, or a link
# file link.toml (run by the link command) and the files it names. --record
# replaces EXPECTED with what the run wrote, for a change that is meant to show.
set -euo pipefail
record=0
if [ "${1:-}" = "--record" ]; then
  record=1
  shift
fi
[ $# -eq 3 ] || { echo "usage: $0 [--record] BINARY INPUTS EXPECTED" >&2; exit 2; }
binary="$(realpath "$1")"
inputs="$(realpath "$2")"
expected="$(realpath -m "$3")"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/run" "$scratch/actual"
cp -R "$inputs"/. "$scratch/run"/
status=0
if [ -e "$inputs/answers.txt" ]; then
  (cd "$scratch/run" && "$binary" < answers.txt > "$scratch/actual/screen.txt" 2> "$scratch/actual/errors.txt") || status=$?
else
  # A link file's case: the link command on its link.toml, nothing to read.
  (cd "$scratch/run" && "$binary" link link.toml < /dev/null > "$scratch/actual/screen.txt" 2> "$scratch/actual/errors.txt") || status=$?
fi
echo "$status" > "$scratch/actual/status"
for file in "$scratch/run"/*; do
  name="$(basename "$file")"
  [ -e "$inputs/$name" ] && continue
  # A folder of outputs (a network's carried tables) is compared whole.
  if [ -d "$file" ]; then
    cp -R "$file" "$scratch/actual/$name"
    continue
  fi
  if [ "$name" = KOV.LIS ]; then
    sed 's/END TIME= ..:..:../END TIME= HH:MM:SS/' "$file" > "$scratch/actual/$name"
  else
    cp "$file" "$scratch/actual/$name"
  fi
done

if [ "$record" -eq 1 ]; then
  rm -rf "$expected"
  mkdir -p "$expected"
  cp -R "$scratch/actual"/* "$expected"/
  echo "recorded $(ls "$scratch/actual" | wc -l) files in $expected"
  exit 0
fi

if diff -rq "$expected" "$scratch/actual" > "$scratch/differences"; then
  exit 0
fi
echo "the run of $inputs differs from $expected:"
sed "s|$scratch/actual|(this run)|g" "$scratch/differences"
for file in "$expected"/*; do
  name="$(basename "$file")"
  [ -f "$scratch/actual/$name" ] || continue
  cmp -s "$file" "$scratch/actual/$name" && continue
  echo
  cmp "$file" "$scratch/actual/$name" | sed "s|$scratch/actual/$name|(this run)|" || true
  diff -u --label "expected/$name" --label "this run/$name" "$file" "$scratch/actual/$name" | head -n 40 || true
done
echo
echo "If the change is meant, record the case again and review the difference with git diff:"
echo "  $0 --record $binary $inputs $expected"
exit 1
