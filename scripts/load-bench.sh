#!/usr/bin/env bash
# Measures Wavelo under load against a quarlin-sim of its own process, so that the simulator's
# work is not counted as Wavelo's: builds, starts build/quarlin-sim on a free port, runs
# build/bench/wavelo-load-bench against it, prints the simulator's CPU time and stops it.
#
#   bash scripts/load-bench.sh [--xvfb] [bench options]    e.g. --seconds 20 --interval 1
#                                                          --recorders ty,xy,bit --page ty
#                                                          or --matrix
# --xvfb runs the window on a private X server with a window manager (Xvfb and openbox, installed
# if missing) instead of the offscreen platform, and counts the X server's CPU time too;
# --screen WxH sets that server's screen size (default 1920x1080).
# --scales 1,2 runs the bench once per screen scale (QT_SCALE_FACTOR) and --rounds N repeats
# that N times, the scales by turns, against the same simulator and X server, so that their
# figures stand side by side; e.g. --xvfb --screen 2560x2048 --scales 1,2 --rounds 3.
# WAVELO_BUILD_DIR picks the build folder (default build/); WAVELO_SKIP_BUILD=1 skips the build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${WAVELO_BUILD_DIR:-$top/build}

xvfb=0
screen=1920x1080
scales=
rounds=1
args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --xvfb) xvfb=1 ;;
    --screen) screen=$2; shift ;;
    --scales) scales=${2//,/ }; shift ;;
    --rounds) rounds=$2; shift ;;
    *) args+=("$1") ;;
    esac
    shift
done

if [ "${WAVELO_SKIP_BUILD:-0}" != 1 ]; then
    "$top/scripts/deps.sh"
    WAVELO_BUILD_DIR=$dir "$top/scripts/build.sh"
fi

cleanup=()
trap 'for c in "${cleanup[@]}"; do eval "$c"; done' EXIT
if [ "$xvfb" = 1 ]; then
    "$top/scripts/deps.sh" openbox
    # A display number nobody uses, a screen like a bench user's, and a window manager, so the
    # window gets a frame and is drawn as on a desktop.
    display=99
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
    xserver=$!
    cleanup+=("kill $xserver 2>/dev/null || true")
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
    DISPLAY=":$display" openbox >/dev/null 2>&1 &
    cleanup+=("kill $! 2>/dev/null || true")
    sleep 0.5
fi

out=$(mktemp)
"$dir/quarlin-sim" --port 0 >"$out" &
sim=$!
cleanup+=("kill $sim 2>/dev/null || true" "rm -f $out")

# Port 0 lets the simulator pick a free port; it names it on its first line.
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^quarlin-sim listening on .* port \([0-9]*\)$/\1/p' "$out")
    [ -n "$port" ] && break
    kill -0 "$sim" 2>/dev/null || { echo "quarlin-sim did not start" >&2; exit 1; }
    sleep 0.05
done
[ -n "$port" ] || { echo "quarlin-sim named no port" >&2; exit 1; }

# utime + stime of the simulator, in clock ticks (fields 14 and 15; its name has no spaces).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$sim/stat"; }
start_ticks=$(cpu_ticks)
start_ns=$(date +%s%N)

bench=("$dir/bench/wavelo-load-bench" --external-sim "127.0.0.1:$port" "${args[@]}")
run_bench() {
    if [ "$xvfb" = 1 ]; then
        DISPLAY=":$display" QT_QPA_PLATFORM=xcb "${bench[@]}" --x-server-pid "$xserver"
    else
        "${bench[@]}"
    fi
}
status=0
if [ -z "$scales" ]; then
    run_bench || status=$?
else
    for round in $(seq "$rounds"); do
        for scale in $scales; do
            echo "== round $round, screen scale $scale"
            QT_SCALE_FACTOR=$scale run_bench || status=$?
        done
    done
fi

ticks=$(($(cpu_ticks) - start_ticks))
wall_ms=$((($(date +%s%N) - start_ns) / 1000000))
awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v ms="$wall_ms" 'BEGIN {
    printf "quarlin-sim: %.2f s CPU in %.1f s wall of the whole bench (%.1f%% of one core)\n",
        t / hz, ms / 1000, 100 * t / hz / (ms / 1000) }'
exit "$status"
