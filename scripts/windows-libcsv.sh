#!/usr/bin/env bash
# Builds libcsv, the CSV library of the link command, for the Windows program:
#   scripts/windows-libcsv.sh DIRECTORY
# leaves DIRECTORY/libcsv.a (compiled by mingw-w64) and DIRECTORY/include/csv.h.
# Debian packages libcsv for Linux only, so its source package is fetched with
# apt-get, in the version of the Linux library when that one is installed,
# through a private directory of its own (source list, package lists, cache):
# the machine's apt configuration and state are left as they are. The source
# package is kept in DIRECTORY/source; a second build neither fetches nor
# compiles again (it compiles again, from the kept source, when this script is
# newer than the library). LIBCSV_SOURCE=FILE names a libcsv source archive
# (.tar.gz, its top directory holding libcsv.c and csv.h) to use instead.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIRECTORY" >&2; exit 2; }
script="$(realpath "$0")"
dir="$(realpath -m "$1")"
compiler=x86_64-w64-mingw32-gcc-posix
archiver=x86_64-w64-mingw32-ar
fail() { echo "windows-libcsv: $*" >&2; exit 1; }

if [ -f "$dir/libcsv.a" ] && [ -f "$dir/include/csv.h" ] && [ "$dir/libcsv.a" -nt "$script" ]; then
  exit 0
fi
command -v "$compiler" >/dev/null 2>&1 || fail "no $compiler (scripts/setup.sh --windows installs it)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$dir/source"

# The source package's files: the upstream archive (*.orig.tar.gz) and Debian's
# changes to it (*.debian.tar.*), as kept by an earlier build or fetched now.
if [ -n "${LIBCSV_SOURCE:-}" ]; then
  [ -f "$LIBCSV_SOURCE" ] || fail "LIBCSV_SOURCE: no file $LIBCSV_SOURCE"
  archive="$(realpath "$LIBCSV_SOURCE")"
  changes=""
else
  archive="$(find "$dir/source" -maxdepth 1 -name 'libcsv_*.orig.tar.gz' -print -quit)"
  if [ -z "$archive" ]; then
    echo "windows-libcsv: fetching the source package of libcsv"
    apt_dir="$scratch/apt"
    mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/download"
    # The machine's Debian entries, each turned from binary packages to sources.
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$apt_dir/sources/debian.sources"
    elif [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb\([[:space:]]\)/deb-src\1/p' /etc/apt/sources.list > "$apt_dir/sources/debian.list"
    else
      fail "no Debian entry in the apt configuration to fetch the source of libcsv from"
    fi
    apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
         -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
    # Root's apt downloads as the sandbox user, who cannot enter a private
    # scratch directory; it downloads as root here, as it would fall back to.
    [ "$(id -u)" -eq 0 ] && apt+=(-o APT::Sandbox::User=root)
    "${apt[@]}" update > "$scratch/update.log" 2>&1 ||
      { cat "$scratch/update.log" >&2; fail "the source package lists cannot be had (apt-get update failed)"; }
    version="$(dpkg-query -W -f='${Version}' libcsv-dev 2>/dev/null || true)"
    fetched=0
    if [ -n "$version" ] &&
       (cd "$apt_dir/download" && "${apt[@]}" source --download-only "libcsv=$version") > "$scratch/source.log" 2>&1; then
      fetched=1
    elif (cd "$apt_dir/download" && "${apt[@]}" source --download-only libcsv) >> "$scratch/source.log" 2>&1; then
      [ -n "$version" ] && echo "windows-libcsv: the source of libcsv $version is gone; the archive's newest is used"
      fetched=1
    fi
    if [ "$fetched" -eq 0 ]; then
      cat "$scratch/source.log" >&2
      fail "the source of libcsv cannot be had (apt-get source libcsv failed); give a libcsv source archive with LIBCSV_SOURCE=FILE.tar.gz"
    fi
    find "$apt_dir/download" -maxdepth 1 -type f -name 'libcsv_*' -exec cp {} "$dir/source"/ \;
    archive="$(find "$dir/source" -maxdepth 1 -name 'libcsv_*.orig.tar.gz' -print -quit)"
    [ -n "$archive" ] || fail "apt-get source libcsv gave no libcsv_*.orig.tar.gz"
  fi
  changes="$(find "$dir/source" -maxdepth 1 -name 'libcsv_*.debian.tar.*' -print -quit)"
fi

# The upstream source, with Debian's patches in the order of their series (in
# 3.0.3+dfsg-6 they mend comments and documentation and add a makefile for the
# examples; the library's code is upstream's), so that the Windows library is
# the Linux package's.
mkdir "$scratch/unpacked"
tar -xzf "$archive" -C "$scratch/unpacked" || fail "cannot unpack $archive"
top="$(find "$scratch/unpacked" -mindepth 2 -maxdepth 2 -name libcsv.c -printf '%h\n' -quit)"
[ -n "$top" ] && [ -f "$top/csv.h" ] || fail "$archive holds no libcsv.c and csv.h"
if [ -n "$changes" ]; then
  tar -xf "$changes" -C "$top" || fail "cannot unpack $changes"
  if [ -f "$top/debian/patches/series" ]; then
    command -v patch >/dev/null 2>&1 || fail "patch is needed to apply Debian's patches to libcsv (apt-get install patch)"
    sed -e 's/#.*//' -e 's/[[:space:]]*$//' "$top/debian/patches/series" | while read -r name options; do
      [ -n "$name" ] || continue
      # shellcheck disable=SC2086 # a series line's options are words
      (cd "$top" && patch --quiet --batch ${options:--p1} < "debian/patches/$name") > "$scratch/patch.log" 2>&1 ||
        { cat "$scratch/patch.log" >&2; fail "Debian's patch $name does not apply to $archive"; }
    done
  fi
fi

mkdir -p "$scratch/built/include"
"$compiler" -O2 -DNDEBUG -c "$top/libcsv.c" -o "$scratch/built/libcsv.o" ||
  fail "libcsv.c does not compile for Windows"
"$archiver" rcs "$scratch/built/libcsv.a" "$scratch/built/libcsv.o"
cp "$top/csv.h" "$scratch/built/include/csv.h"
rm -rf "$dir/include" "$dir/libcsv.a"
mv "$scratch/built/include" "$dir/include"
mv "$scratch/built/libcsv.a" "$dir/libcsv.a"
echo "windows-libcsv: built $dir/libcsv.a from $(basename "$archive")"
