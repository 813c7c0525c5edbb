#!/usr/bin/env bash
# Soaks Wavelo: runs build/bench/wavelo-soak (the window at 1 ms polling with all three
# recorders against a simulator in the same process that misbehaves at random) for the given
# minutes, then prints its report and whether the process survived. Not part of CI.
# With --recorder it soaks wavelo-record instead (build/bench/wavelo-record-bench --soak): at
# 1 ms polling with --rotate 5min (or the given --rotate), every frame the simulator sent must
# be in exactly one file, and resident memory must stay within 2 MB after the first minute.
#
#   bash scripts/soak.sh [minutes] [soak options]      e.g. bash scripts/soak.sh 10 --schedule 7
#   bash scripts/soak.sh --recorder [minutes] [--rotate 5min]
#
# WAVELO_BUILD_DIR picks the build folder (default build/); WAVELO_SKIP_BUILD=1 skips the build.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${WAVELO_BUILD_DIR:-$top/build}

recorder=0
if [ "${1:-}" = --recorder ]; then
    recorder=1
    shift
fi
minutes=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+([.][0-9]+)?$ ]]; then
    minutes=$1
    shift
fi

if [ "${WAVELO_SKIP_BUILD:-0}" != 1 ]; then
    WAVELO_BUILD_DIR=$dir "$top/scripts/build.sh" || exit 1
fi

if [ "$recorder" = 1 ]; then
    exec "$dir/bench/wavelo-record-bench" --soak "$minutes" "$@"
fi

echo "wavelo-soak: $minutes min, started $(date '+%Y-%m-%d %H:%M:%S')"
start=$(date +%s)
"$dir/bench/wavelo-soak" --minutes "$minutes" "$@"
status=$?
elapsed=$(($(date +%s) - start))

if [ "$status" -ge 128 ]; then
    echo "crashes:               1 (killed by signal $((status - 128)) after ${elapsed} s)"
elif [ "$status" -ne 0 ]; then
    echo "crashes:               0, but wavelo-soak failed with exit status $status"
else
    echo "crashes:               0 (the process survived ${elapsed} s and exited normally)"
fi
exit "$status"
