#!/usr/bin/env bash
# Cross-compiles the Windows program, a static cclink.exe that needs no DLL, with
# the mingw-w64 compiler (posix threads), using the same flags as the Linux build,
# and beside it platform_check.exe, the checks of the Windows platform layer
# (tests/windows/):
#   scripts/build-windows.sh [OUTPUT_DIRECTORY]     (default: build-windows)
# Installs the compiler when it is missing (scripts/setup.sh --windows). The
# link command's CSV library is built for Windows from Debian's source package
# once, into OUTPUT_DIRECTORY/libcsv (scripts/windows-libcsv.sh). JOBS sets the
# parallel compilations (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
top="$PWD"
out="$(realpath -m "${1:-build-windows}")"
jobs="${JOBS:-$(nproc)}"
compiler=x86_64-w64-mingw32-g++-posix

command -v "$compiler" >/dev/null 2>&1 || scripts/setup.sh --windows
version="$(sed -n 's/^project(cclink VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "build-windows: no version in CMakeLists.txt" >&2; exit 1; }

# The JSON, TOML, matrix and Boost.Math libraries are header-only (toml++ used as its
# headers, as the Linux build does): their headers are offered to the
# cross-compiler alone, without the rest of the system's include directory.
json_header=/usr/include/nlohmann/json.hpp
toml_header=/usr/include/toml++/toml.h
eigen_headers=/usr/include/eigen3/Eigen
boost_header=/usr/include/boost/math/distributions/students_t.hpp
[ -f "$json_header" ] && [ -f "$toml_header" ] && [ -d "$eigen_headers" ] && [ -f "$boost_header" ] || scripts/setup.sh
mkdir -p "$out/objects" "$out/include"
ln -sfn "$(dirname "$json_header")" "$out/include/nlohmann"
ln -sfn "$(dirname "$toml_header")" "$out/include/toml++"
ln -sfn "$eigen_headers" "$out/include/Eigen"
ln -sfn /usr/include/boost "$out/include/boost"
# The CSV library is compiled C: its Windows build and its header.
scripts/windows-libcsv.sh "$out/libcsv"

flags=(-std=c++20 -O2 -DNDEBUG -Wall -Wextra -ffp-contract=off -fno-fast-math
       -I"$top/src" -isystem "$out/include" -isystem "$out/libcsv/include"
       -DTOML_HEADER_ONLY=1 -DCCLINK_VERSION="\"$version\"")
mapfile -t sources < <(find src tests/windows -name '*.cpp' | sort)
object_of() { echo "$out/objects/$(echo "${1%.cpp}" | tr / _).o"; }
# One object per source, named after its path; compiled in parallel, each only
# when its source or a header is newer.
compile() {
  local source="$1"
  local object
  object="$(object_of "$source")"
  if [ -f "$object" ] && [ -z "$(find src tests/windows -name '*.h' -newer "$object" -print -quit)" ] &&
     [ "$object" -nt "$source" ]; then
    return 0
  fi
  "$compiler" "${flags[@]}" -c "$source" -o "$object"
}
failed=0
running=0
for source in "${sources[@]}"; do
  compile "$source" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] || { echo "build-windows: compilation failed" >&2; exit 1; }
library=()
for source in "${sources[@]}"; do
  case "$source" in
    src/run/main.cpp | tests/*) ;;
    *) library+=("$(object_of "$source")") ;;
  esac
done
library+=("$out/libcsv/libcsv.a")
"$compiler" -static -o "$out/cclink.exe" "$(object_of src/run/main.cpp)" "${library[@]}"
"$compiler" -static -o "$out/platform_check.exe" "$(object_of tests/windows/platform_check.cpp)" "${library[@]}"
echo "built $out/cclink.exe and $out/platform_check.exe"
