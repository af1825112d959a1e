#!/usr/bin/env bash
# Runs every fuzz target for a long while (10 minutes each by default), a few
# at a time, under AddressSanitizer and UndefinedBehaviorSanitizer, each on a
# fresh copy of its checked-in corpus, and prints one line a target: its runs,
# the corpus it grew to, its slowest input and whether it found anything. Not
# run by CI (which runs each target for 30 seconds); its results go into
# fuzz/README.md.
#   scripts/fuzz-long.sh [SECONDS] [AT_ONCE]
# A finding leaves its input and the log in the work directory it names.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
at_once="${2:-4}"
targets=(format_parse formatted_read formatted_write anchor_list whole_run link_tables link_file whole_link)
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCCLINK_FUZZ=ON -DCCLINK_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz -j"${JOBS:-4}" > /dev/null
work="$(mktemp -d)"
echo "fuzzing ${#targets[@]} targets for ${seconds} s each, ${at_once} at a time, in $work"
run_target() {
  local target="$1"
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  local status=0
  "$PWD/build-fuzz/${target}_fuzz" "$work/$target/corpus" "$PWD/fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$target/artifacts/" > "$work/$target/log" 2>&1 || status=$?
  local runs corpus slowest
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target/log" | grep -o '[0-9]*$' || echo '?')"
  slowest="$(grep -o 'stat::slowest_unit_time_sec: *[0-9]*' "$work/$target/log" | grep -o '[0-9]*$' || echo '?')"
  corpus="$(find "$work/$target/corpus" -type f | wc -l)"
  if [ "$status" -eq 0 ]; then
    echo "$target: no finding; $runs runs, corpus $corpus inputs, slowest input ${slowest} s"
  else
    echo "$target: FINDING (status $status); see $work/$target/log and $work/$target/artifacts"
  fi
}
pids=()
for target in "${targets[@]}"; do
  run_target "$target" > "$work/$target.result" &
  pids+=("$!")
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do sleep 1; done
done
wait
failed=0
for target in "${targets[@]}"; do
  cat "$work/$target.result"
  grep -q FINDING "$work/$target.result" && failed=1
done
[ "$failed" -eq 0 ]
