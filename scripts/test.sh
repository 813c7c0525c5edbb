#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite under a private X server; then
# runs them all again built with AddressSanitizer and UBSan (leaks included), and builds the
# fuzzers and runs them from their corpora, 200 seconds for all of them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
dir=${WAVELO_BUILD_DIR:-$top/build}
cd "$dir"
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" ctest --output-on-failure --parallel 2 "$@"
"$top/scripts/sanitize.sh"
"$top/scripts/fuzz.sh" 200
