#!/usr/bin/env bash
# Installs what is missing, builds, starts the device simulator on 127.0.0.1 and opens Wavelo.
# Wavelo's server field offers "localhost"; the port field starts at 1080, where the simulator listens.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
dir=${WAVELO_BUILD_DIR:-$top/build}
port=${QUARLIN_PORT:-1080}

"$dir/quarlin-sim" --port "$port" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Wavelo under Xvfb (set DISPLAY to see the window)."
    xvfb-run -a "$dir/wavelo"
else
    "$dir/wavelo"
fi
