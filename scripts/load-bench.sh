#!/usr/bin/env bash
# Measures Wavelo under load against a quarlin-sim of its own process, so that the simulator's
# work is not counted as Wavelo's: builds, starts build/quarlin-sim on a free port, runs
# build/bench/wavelo-load-bench against it, prints the simulator's CPU time and stops it.
#
#   bash scripts/load-bench.sh [--xvfb] [bench options]    e.g. --seconds 20 --interval 1
#                                                          --recorders ty,xy,bit --page ty
#                                                          or --matrix
# --xvfb runs the window on a private X server with a window manager (Xvfb and openbox, installed
# if missing) instead of the offscreen platform, and counts the X server's CPU time too.
# WAVELO_BUILD_DIR picks the build folder (default build/); WAVELO_SKIP_BUILD=1 skips the build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${WAVELO_BUILD_DIR:-$top/build}

xvfb=0
args=()
for arg in "$@"; do
    if [ "$arg" = "--xvfb" ]; then xvfb=1; else args+=("$arg"); fi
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
    Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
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
status=0
if [ "$xvfb" = 1 ]; then
    DISPLAY=":$display" QT_QPA_PLATFORM=xcb "${bench[@]}" --x-server-pid "$xserver" || status=$?
else
    "${bench[@]}" || status=$?
fi

ticks=$(($(cpu_ticks) - start_ticks))
wall_ms=$((($(date +%s%N) - start_ns) / 1000000))
awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v ms="$wall_ms" 'BEGIN {
    printf "quarlin-sim: %.2f s CPU in %.1f s wall of the whole bench (%.1f%% of one core)\n",
        t / hz, ms / 1000, 100 * t / hz / (ms / 1000) }'
exit "$status"
