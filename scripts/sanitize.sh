#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UBSan into build-asan/ (or $WAVELO_ASAN_DIR) and
# runs every suite under a private X server. Any leak, memory error or undefined behaviour
# fails the run; tests/lsan.supp lists one-time allocations of third-party libraries only.
#
#   bash scripts/sanitize.sh [ctest options]    e.g. -R tst_inifile
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${WAVELO_ASAN_DIR:-$top/build-asan}
"$top/scripts/deps.sh"
# -O1 with line tables only: what the sanitizers' reports need, at about half the compile time of
# -O2 -g for the heavy suites; the build is most of the test command's time.
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DWAVELO_SANITIZE=ON \
    -DWAVELO_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target wavelo-tests

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
cd "$dir"
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96")
status=0
"${xvfb[@]}" ctest --output-on-failure --parallel 2 -E '^tst_faults$' "$@" || status=1
# tst_faults bounds the growth of resident memory, and ASan's quarantine of freed blocks
# counts against it (even 4 MB of it overshoots the bound), so that suite runs without one:
# bounds, leaks and undefined behaviour are still checked, use after free less surely.
if [ $# -eq 0 ]; then
    ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=0 \
        "${xvfb[@]}" ctest --output-on-failure -R '^tst_faults$' || status=1
fi
exit "$status"
