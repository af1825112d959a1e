#!/usr/bin/env bash
# Keeps what the program writes for the four examples and for the largest
# generated case of each model (listing with its time line masked, output files,
# console) in DIR, so that a change can be checked byte for byte:
#   bench/snapshot_outputs.sh before && <change, rebuild> && bench/snapshot_outputs.sh after && diff -r before after
# Usage: bench/snapshot_outputs.sh DIR [BINARY]   (BINARY defaults to build/cclink)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
binary="$(realpath "${2:-$top/build/cclink}")"
rm -rf "$out"
mkdir -p "$out"
out="$(realpath "$out")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for name in 2pl 3pl-normal graded nominal; do
    mkdir -p "$scratch/$name" "$out/example-$name"
    cp "$top/examples/$name"/* "$scratch/$name"/
    status=0
    (cd "$scratch/$name" && "$binary" < answers.txt > "$out/example-$name/screen.txt" 2> "$out/example-$name/errors.txt") || status=$?
    echo "$status" > "$out/example-$name/status"
    sed 's/END TIME= ..:..:../END TIME= HH:MM:SS/' "$scratch/$name/KOV.LIS" > "$out/example-$name/KOV.LIS"
    for file in "$scratch/$name"/*_on_to.dat; do cp "$file" "$out/example-$name/"; done
done
"$top/build/run_bench" --binary="$binary" --outputs="$out/cases"
