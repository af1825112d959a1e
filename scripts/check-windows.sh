#!/usr/bin/env bash
# Builds the Windows program and runs it under wine64, headless, against the
# Linux program's expected outputs, byte for byte:
#   scripts/check-windows.sh [LINUX_BINARY]     (default: build/cclink)
# 0. the checks of the Windows platform layer (tests/windows/platform_check.cpp);
# 1. every checked-in expected-output case (tests/expected/, with its inputs in
#    tests/runs/ or examples/), dialogue runs and link files alike, through
#    tests/expected/compare_run.sh: the listing (END TIME masked), every output
#    file, the console, the standard error output and the exit status;
# 2. each example again with --report, --json and --plot (a link file's
#    example: besides its own outputs), every file the Windows run writes
#    against what the Linux program writes in the same run, the Windows run
#    made twice in one directory (every file replaced);
# 3. the 2pl example with --report NUL, against the Linux run with --report
#    /dev/null;
# 4. the 2pl example with its console piped into a reader that stops early;
# 5. the refusals that rest on the platform (an output that is an input under
#    another name, a missing input named by its full path, a listing that
#    another run holds), Windows against Linux with the paths written alike;
# 6. the link command on a link file named by its full path from another
#    directory, its tables in a subdirectory named with either separator:
#    a complete link, a link with its equating, two refusals (the link
#    file's and a table's FILE:LINE:COLUMN), and a link file in a folder with
#    an accented name writing a report named with an accented character (and
#    a picture so named on the command line), Windows against Linux with the
#    paths written alike.
# Installs the compiler and wine64 when they are missing; wine's prefix is made
# once in a scratch directory and removed at the end. JOBS as for the build.
set -euo pipefail
cd "$(dirname "$0")/.."
top="$PWD"
linux="$(realpath "${1:-build/cclink}")"
[ -x "$linux" ] || { echo "check-windows: no Linux program at $linux" >&2; exit 2; }

scripts/setup.sh --windows
scripts/build-windows.sh build-windows
exe="$top/build-windows/cclink.exe"

if [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
else
  wine="$(command -v wine64 || command -v wine)"
fi
scratch="$(mktemp -d)"
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver=wineserver
trap 'WINEPREFIX="$scratch/prefix" "$wineserver" -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# The prefix is made once; every run after it starts in well under a second.
"$wine" wineboot --init > "$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log"; exit 1; }
runner="$scratch/cclink-wine"
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "$exe" > "$runner"
chmod +x "$runner"

failed=0
echo "-- the platform layer under wine"
if (cd "$scratch" && "$wine" "$top/build-windows/platform_check.exe"); then :; else failed=1; fi

echo "-- expected outputs under wine"
for expected in tests/expected/*/; do
  name="$(basename "$expected")"
  case "$name" in
    example-*) inputs="examples/${name#example-}" ;;
    run-*) inputs="tests/runs/${name#run-}" ;;
    link-*) inputs="examples/${name#link-}" ;;
    *) continue ;;
  esac
  if tests/expected/compare_run.sh "$runner" "$inputs" "$expected" > "$scratch/$name.log" 2>&1; then
    echo "windows $name: identical"
  else
    echo "windows $name: DIFFERS"
    cat "$scratch/$name.log"
    failed=1
  fi
done

echo "-- the examples with the report files, Windows against Linux"
# The Linux program's files of each example with every option are recorded with
# compare_run.sh, and the Windows run compared with them; the Windows program
# runs twice on the same answers, so that the second run replaces every file
# the first one wrote. The options follow the arguments compare_run.sh gives:
# none for a dialogue, "link link.toml" for a link file, whose own outputs
# already take the names link.*.
for example in examples/*/; do
  name="$(basename "$example")"
  options="--report link.txt --json link.json --plot link.svg"
  [ -e "$example/answers.txt" ] || options="--report more.txt --json more.json --plot more.svg"
  printf '#!/bin/sh\nexec "%s" "$@" %s\n' "$linux" "$options" > "$scratch/linux-reports"
  printf '#!/bin/sh\ncat > "%s"\n"%s" "%s" "$@" %s < "%s" > /dev/null 2>&1\nexec "%s" "%s" "$@" %s < "%s"\n' \
    "$scratch/answers-again" "$wine" "$exe" "$options" "$scratch/answers-again" \
    "$wine" "$exe" "$options" "$scratch/answers-again" > "$scratch/windows-reports"
  chmod +x "$scratch/linux-reports" "$scratch/windows-reports"
  tests/expected/compare_run.sh --record "$scratch/linux-reports" "$example" "$scratch/reports-$name" > /dev/null
  if tests/expected/compare_run.sh "$scratch/windows-reports" "$example" "$scratch/reports-$name" \
       > "$scratch/$name-reports.log" 2>&1; then
    echo "windows $name with the report files: identical ($(ls "$scratch/reports-$name" | wc -l) files)"
  else
    echo "windows $name with the report files: DIFFERS"
    head -n 60 "$scratch/$name-reports.log"
    failed=1
  fi
done

echo "-- a report into the null device, Windows (NUL) against Linux (/dev/null)"
# The text report written into the device in place, the JSON beside it replaced
# as usual; a scratch file left behind would show on the standard error output.
printf '#!/bin/sh\nexec "%s" --report /dev/null --json link.json "$@"\n' "$linux" > "$scratch/linux-null"
printf '#!/bin/sh\n"%s" "%s" --report NUL --json link.json "$@"\nstatus=$?\n%s\nexit $status\n' \
  "$wine" "$exe" "ls -A | grep -q '^\\.' && echo 'a scratch file is left' >&2" > "$scratch/windows-null"
chmod +x "$scratch/linux-null" "$scratch/windows-null"
tests/expected/compare_run.sh --record "$scratch/linux-null" examples/2pl "$scratch/null-2pl" > /dev/null
if tests/expected/compare_run.sh "$scratch/windows-null" examples/2pl "$scratch/null-2pl" > "$scratch/null.log" 2>&1; then
  echo "windows 2pl with --report NUL: identical ($(ls "$scratch/null-2pl" | wc -l) files)"
else
  echo "windows 2pl with --report NUL: DIFFERS"
  head -n 60 "$scratch/null.log"
  failed=1
fi

echo "-- a console whose reader goes, Windows against Linux"
# The screen piped into a reader that stops after 10 bytes: the run goes on as
# on a closed standard output, and every file, the status and the standard
# error output are those of a complete run.
for side in linux windows; do
  program="$linux"
  [ "$side" = windows ] && program="$runner"
  dir="$scratch/console-goes/$side"
  mkdir -p "$dir"
  cp -R examples/2pl/. "$dir"/
  (cd "$dir" && { "$program" --report link.txt < answers.txt 2> errors.txt; echo "$?" > status; } | head -c 10 > head.txt)
  sed -i 's/END TIME= ..:..:../END TIME= HH:MM:SS/' "$dir/KOV.LIS"
done
if diff -r "$scratch/console-goes/linux" "$scratch/console-goes/windows" > "$scratch/console-goes.diff"; then
  echo "windows console-goes: identical (status $(cat "$scratch/console-goes/linux/status"))"
else
  echo "windows console-goes: DIFFERS"
  head -n 40 "$scratch/console-goes.diff"
  failed=1
fi

echo "-- refusals, Windows against Linux"
# A full Windows path of this machine's files, Z:\dir\file, written /dir/file.
unix_paths() { sed -e 's|Z:\\|/|g' -e 's|\\|/|g' "$1"; }
# Runs the 2pl example with its answers edited by a sed script under both
# programs, and compares the console, the standard error output (paths written
# alike), the exit status and every file.
compare_refusal() {
  local name="$1" edit="$2" program side
  for side in linux windows; do
    program="$linux"
    [ "$side" = windows ] && program="$runner"
    local dir="$scratch/refusal-$name/$side"
    mkdir -p "$dir/run" "$dir/out"
    cp -R examples/2pl/. "$dir/run"/
    sed -i -e "$edit" "$dir/run/answers.txt"
    local status=0
    (cd "$dir/run" && "$program" < answers.txt > "$dir/out/screen.txt" 2> "$dir/out/errors.raw") || status=$?
    echo "$status" > "$dir/out/status"
    unix_paths "$dir/out/errors.raw" | sed "s|$dir|DIR|g; s|$scratch/refusal-$name/linux|DIR|g" > "$dir/out/errors.txt"
    rm "$dir/out/errors.raw"
    cp -R "$dir/run" "$dir/out/files"
    [ -f "$dir/out/files/KOV.LIS" ] &&
      sed -i 's/END TIME= ..:..:../END TIME= HH:MM:SS/' "$dir/out/files/KOV.LIS"
  done
  if diff -r "$scratch/refusal-$name/linux/out" "$scratch/refusal-$name/windows/out" > "$scratch/$name.diff"; then
    echo "windows refusal $name: identical (status $(cat "$scratch/refusal-$name/linux/out/status"))"
  else
    echo "windows refusal $name: DIFFERS"
    head -n 40 "$scratch/$name.diff"
    failed=1
  fi
}
compare_refusal output-is-an-input '13s/.*/from_items.dat/'
compare_refusal missing-input '5s/.*/missing_items.dat/'

# The listing held by a run that waits for its first answer: a second run in the
# same directory is refused before its first question and touches no file.
lock_dir="$scratch/lock"
mkdir -p "$lock_dir"
cp -R examples/2pl/. "$lock_dir"/
mkfifo "$scratch/keyboard"
(cd "$lock_dir" && "$runner" < "$scratch/keyboard" > "$scratch/holder.out" 2>&1) &
holder=$!
exec 3> "$scratch/keyboard"
for _ in $(seq 100); do
  [ -s "$scratch/holder.out" ] && break
  sleep 0.1
done
status=0
(cd "$lock_dir" && "$runner" < answers.txt > "$scratch/second.out" 2> "$scratch/second.err") || status=$?
exec 3>&-
wait "$holder" || true
if [ "$status" -eq 1 ] && [ ! -s "$scratch/second.out" ] &&
   [ "$(unix_paths "$scratch/second.err")" = "severe (30): open failure, unit 9, file $lock_dir/KOV.LIS" ]; then
  echo "windows refusal listing-held: refused (status 1)"
else
  echo "windows refusal listing-held: NOT REFUSED (status $status)"
  cat "$scratch/second.out" "$scratch/second.err"
  failed=1
fi

echo "-- the link command from another directory, Windows against Linux"
# One of the mixed example's link files in DIR/run, its tables in DIR/run/tables,
# run from DIR with the link file's full path (Z:\...\FILE.toml on Windows):
# every path it names is taken relative to its directory. The Windows link file
# names one table with a backslash and the other with a slash, the Linux one
# both with a slash. The console, the standard error output (paths written
# alike), the exit status and every file but the link file are compared; a case
# gives the link file, the Linux program's status it expects and sed scripts
# that edit the link file and the FROM table.
compare_link() {
  local name="$1" file="$2" expected="$3" link_edit="$4" table_edit="$5" run="${6:-run}" side separators link
  local options=()
  [ -n "${7:-}" ] && options=(--plot "$run/$7")
  for side in linux windows; do
    local dir="$scratch/link-$name/$side"
    mkdir -p "$dir/$run/tables" "$dir/out"
    cp examples/mixed/*.csv "$dir/$run/tables"/
    separators='s|"\(form_[xy]\.csv\)"|"tables/\1"|'
    [ "$side" = windows ] && separators='s|"\(form_x\.csv\)"|"tables\\\\\1"|; s|"\(form_y\.csv\)"|"tables/\1"|'
    sed -e "$separators" -e "$link_edit" "examples/mixed/$file" > "$dir/$run/$file"
    sed -i -e "$table_edit" "$dir/$run/tables/form_x.csv"
    local status=0
    if [ "$side" = linux ]; then
      (cd "$dir" && "$linux" link "$dir/$run/$file" "${options[@]}" < /dev/null > screen.raw 2> errors.raw) ||
        status=$?
    else
      link="Z:$(echo "$dir/$run/$file" | tr / '\\')"
      (cd "$dir" && "$runner" link "$link" "${options[@]}" < /dev/null > screen.raw 2> errors.raw) || status=$?
    fi
    echo "$status" > "$dir/out/status"
    unix_paths "$dir/screen.raw" | sed "s|$dir|DIR|g" > "$dir/out/screen.txt"
    unix_paths "$dir/errors.raw" | sed "s|$dir|DIR|g" > "$dir/out/errors.txt"
    rm "$dir/screen.raw" "$dir/errors.raw" "$dir/$run/$file"
    cp -R "$dir/$run" "$dir/out/files"
  done
  if [ "$(cat "$scratch/link-$name/linux/out/status")" != "$expected" ]; then
    echo "windows link $name: the Linux program ends with $(cat "$scratch/link-$name/linux/out/status"), not $expected"
    cat "$scratch/link-$name/linux/out/errors.txt"
    failed=1
  elif diff -r "$scratch/link-$name/linux/out" "$scratch/link-$name/windows/out" > "$scratch/link-$name.diff"; then
    echo "windows link $name: identical (status $expected)"
  else
    echo "windows link $name: DIFFERS"
    head -n 40 "$scratch/link-$name.diff"
    failed=1
  fi
}
compare_link elsewhere link.toml 0 '' ''
compare_link equating equating.toml 0 '' ''
compare_link refused-key link.toml 65 's/^symmetric = /symetric = /' ''
compare_link refused-cell link.toml 65 '' '3s/1\.154/1.1x54/'
# Names beyond ASCII, as UTF-8 on both: the link file in a folder with an
# accented name, its report named with an accented character, and a picture
# named on the command line.
compare_link accented link.toml 0 's|^report = .*|report = "rapport é.txt"|' '' 'Liens de José' 'tracé.svg'
[ "$failed" -eq 0 ]
