#!/usr/bin/env bash
# Measures wavelo-record under load, each against simulators of its own. Not in CI.
#
#   bash scripts/record-bench.sh [--compare SECONDS] [--rounds N] [--interval MS]
#       At 1 ms polling beside wavelo-poll-probe, a bare Qt program that only sends the poll
#       command and reads the answer: requests a second against the nominal rate, and the ratio
#       of CPU per request.
#   bash scripts/record-bench.sh --publish SECONDS [--rounds N] [--interval MS]
#       A recorder publishing its frames at QoS 0 to a mosquitto of the bench's own beside one
#       that does not: requests a second against the nominal rate (target at least 98 %), the
#       ratio of CPU per request (target at most 1.5), the broker's CPU, and whether a
#       subscriber received every recorded frame.
#   bash scripts/record-bench.sh --fleet SECONDS       (300 for the figures in the docs)
#       Ten recorders at 10 ms, bench1 to bench10, into one mosquitto at QoS 1: per bench the
#       frames a subscriber on wavelo/+/frames received against the rows of its files; frames a
#       second in all, the broker's CPU and memory, the recorders' CPU.
#
# --publish and --fleet need /usr/sbin/mosquitto (Debian's mosquitto package); the bench starts
# and ends it itself on a free loopback port.
#
# WAVELO_BUILD_DIR picks the build folder (default build/); WAVELO_SKIP_BUILD=1 skips the build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${WAVELO_BUILD_DIR:-$top/build}
if [ "${WAVELO_SKIP_BUILD:-0}" != 1 ]; then
    WAVELO_BUILD_DIR=$dir "$top/scripts/build.sh"
fi
exec "$dir/bench/wavelo-record-bench" "$@"
