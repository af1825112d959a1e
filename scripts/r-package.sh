#!/usr/bin/env bash
# The R package r/cclink, made whole and built from this checkout:
#   scripts/r-package.sh            copies what the package compiles from src/
#                                   (every source but the program's entry point)
#                                   and the mixed example's tables into it, and
#                                   writes its src/Makevars; then `R CMD build
#                                   r/cclink` makes a tarball that builds on its
#                                   own (`R CMD INSTALL r/cclink` runs this step
#                                   itself, from the package's configure)
#   scripts/r-package.sh --check    also builds the tarball in build/r/, checks it
#                                   (R CMD check --no-manual, its tests included;
#                                   any warning or error fails), installs it into
#                                   build/r/library and checks that it agrees with
#                                   the program build/cclink on every link file of
#                                   the examples and the tests
#   scripts/r-package.sh --sanitize the package built with AddressSanitizer and
#                                   UndefinedBehaviorSanitizer into build-sanitize/r/,
#                                   its tests and the agreement run on it (R itself
#                                   loads the sanitizers' runtimes; its own leaks
#                                   are not reported)
# The copies are not kept in git. JOBS sets the parallel compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
top="$PWD"
package="$top/r/cclink"
check=0
sanitize=0
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    --sanitize) sanitize=1 ;;
    *) echo "usage: scripts/r-package.sh [--check | --sanitize]" >&2; exit 2 ;;
  esac
done

# The sources, copied afresh so that none removed from src/ lingers.
rm -rf "$package/src/cclink" "$package/inst/extdata"
mkdir -p "$package/src/cclink" "$package/inst/extdata/mixed" "$package/inst/extdata/mixed-errors" \
  "$package/inst/extdata/network"
(cd src && find . \( -name '*.cpp' -o -name '*.h' \) ! -path './run/main.cpp' -print0 |
  tar -c --null -T - -f -) | tar -x -C "$package/src/cclink"
cp examples/mixed/*.csv examples/mixed/*.toml "$package/inst/extdata/mixed/"
cp examples/mixed-errors/*.csv examples/mixed-errors/*.toml "$package/inst/extdata/mixed-errors/"
cp examples/network/*.csv examples/network/*.toml "$package/inst/extdata/network/"

# The package's version is the program's.
version="$(sed -n 's/^project(cclink VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
sed -i "s/^Version: .*/Version: $version/" "$package/DESCRIPTION"
objects="$(cd "$package/src" && find cclink -name '*.cpp' | LC_ALL=C sort | sed 's/\.cpp$/.o/' | tr '\n' ' ')"
sed -e "s|@VERSION@|$version|" -e "s|@OBJECTS@|${objects% }|" "$package/tools/Makevars.in" > "$package/src/Makevars"

[ "$check" -eq 1 ] || [ "$sanitize" -eq 1 ] || exit 0

export MAKEFLAGS="-j${JOBS:-$(nproc)}"
# The program's results do not depend on fused multiply-adds; neither may the
# package's. The flag is a build setting, not the package's own.
flags='-ffp-contract=off -fno-fast-math'

if [ "$sanitize" -eq 1 ]; then
  out="$top/build-sanitize/r"
  rm -rf "$out"
  mkdir -p "$out/library"
  printf 'CXX20FLAGS += %s -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer\n' \
    "$flags" > "$out/Makevars"
  printf 'LDFLAGS += -fsanitize=address,undefined\n' >> "$out/Makevars"
  export R_MAKEVARS_USER="$out/Makevars" R_LIBS_USER="$out/library"
  (cd "$out" && R CMD build --no-build-vignettes "$package" > build.log 2>&1) || { cat "$out/build.log"; exit 1; }
  # Loading the package needs the runtimes R itself lacks, so its test load is left out here.
  R CMD INSTALL --no-test-load --library="$out/library" "$out"/cclink_*.tar.gz > "$out/install.log" 2>&1 ||
    { cat "$out/install.log"; exit 1; }
  export LD_PRELOAD="$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libubsan.so)"
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  (cd "$package/tests" && R_LIBS="$out/library" Rscript -e \
    'library(testthat); library(cclink); test_dir("testthat", reporter = "summary", stop_on_failure = TRUE)')
  R_LIBS="$out/library" Rscript tests/r/agreement.R "$top/build/cclink" "$top"
  exit 0
fi

out="$top/build/r"
rm -rf "$out"
mkdir -p "$out/library"
printf 'CXX20FLAGS += %s\n' "$flags" > "$out/Makevars"
export R_MAKEVARS_USER="$out/Makevars"
# A check must not reach for the network or a user's own library.
export _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_CRAN_INCOMING_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false
export R_LIBS_USER="$out/library"
(cd "$out" && R CMD build --no-build-vignettes "$package")
tarball="$(ls "$out"/cclink_*.tar.gz)"
(cd "$out" && R CMD check --no-manual "$tarball") || { cat "$out"/cclink.Rcheck/00check.log; exit 1; }
if grep -q -E '^\* .*\.\.\. (WARNING|ERROR)|^Status: .*(WARNING|ERROR)' "$out/cclink.Rcheck/00check.log"; then
  echo "R CMD check gave a warning or an error:" >&2
  cat "$out/cclink.Rcheck/00check.log" >&2
  exit 1
fi
R CMD INSTALL --library="$out/library" "$tarball" > "$out/install.log" 2>&1 || { cat "$out/install.log"; exit 1; }
R_LIBS="$out/library" Rscript tests/r/agreement.R "$top/build/cclink" "$top"
