#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, ASan and UBSan into build-fuzz/ (or
# $WAVELO_FUZZ_DIR) and runs them one after the other, sharing the given number of seconds
# (default 200) evenly, each starting from the inputs kept in the tree (fuzz/corpus/framestream/
# for fuzz_framestream). Any crash, leak, sanitizer report or timeout fails the run; the input
# that caused it is left in build-fuzz/artifacts/.
#
#   bash scripts/fuzz.sh [seconds for all] [libFuzzer options]    e.g. 3000, or 200 -max_len=8192
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${WAVELO_FUZZ_DIR:-$top/build-fuzz}
total=${1:-200}
shift || true
fuzzers=(fuzz_framestream fuzz_inifile fuzz_timetext fuzz_linkhealth fuzz_recording fuzz_alarmtext
         fuzz_recordingindex fuzz_recordingrow)
seconds=$(( total / ${#fuzzers[@]} ))
if [ "$seconds" -lt 1 ]; then
    seconds=1
fi

"$top/scripts/deps.sh"

# The fuzzer runtime comes with clang's compiler-rt; not among deps.sh's own packages, which every
# set-up installs.
"$top/scripts/deps.sh" clang clang-14 libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWAVELO_FUZZ=ON -DWAVELO_BUILD_TESTS=OFF -DWAVELO_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target "${fuzzers[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
mkdir -p "$dir/artifacts" "$dir/logs"
status=0
for name in "${fuzzers[@]}"; do
    # New inputs go to the build folder's corpus; the starting inputs in the source tree stay as they are.
    mkdir -p "$dir/corpus/$name"
    log="$dir/logs/$name.log"
    if "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name-" "$@" \
        "$dir/corpus/$name" "$top/fuzz/corpus/${name#fuzz_}" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        echo "$name: ${runs:-?} inputs in ${seconds} s, no failure"
    else
        status=1
        echo "$name: FAILED (log: $log)" >&2
        tail -n 60 "$log" >&2
    fi
done
exit "$status"
