#!/usr/bin/env bash
# Measures wavelo-record at 1 ms polling beside wavelo-poll-probe, a bare Qt program that only
# sends the poll command and reads the answer, run at the same time against simulators of their
# own: requests a second against the nominal rate, and the ratio of CPU per request. Not in CI.
#
#   bash scripts/record-bench.sh [--compare SECONDS] [--rounds N] [--interval MS]
#
# WAVELO_BUILD_DIR picks the build folder (default build/); WAVELO_SKIP_BUILD=1 skips the build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${WAVELO_BUILD_DIR:-$top/build}
if [ "${WAVELO_SKIP_BUILD:-0}" != 1 ]; then
    WAVELO_BUILD_DIR=$dir "$top/scripts/build.sh"
fi
exec "$dir/bench/wavelo-record-bench" "$@"
