#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite under a private X server; then
# runs them all again built with AddressSanitizer and UBSan (leaks included), and builds the
# fuzzers and runs them from their corpora, 200 seconds for all of them. A stage that fails
# does not stop the later ones: every stage runs, a summary names each one's outcome, and the
# command fails if any stage did.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
dir=${WAVELO_BUILD_DIR:-$top/build}

suites() {
    "$top/scripts/build.sh" &&
        (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
            ctest --output-on-failure --parallel 2 "$@")
}

summary=()
failed=0
stage() {
    local name=$1
    shift
    local status=0
    "$@" || status=$?
    if [ "$status" -eq 0 ]; then
        summary+=("passed  $name")
    else
        summary+=("FAILED  $name (status $status)")
        failed=1
    fi
}

stage "suites" suites "$@"
stage "sanitized suites" "$top/scripts/sanitize.sh"
stage "fuzzers" "$top/scripts/fuzz.sh" 200

echo
echo "Test stages:"
printf '  %s\n' "${summary[@]}"
exit "$failed"
