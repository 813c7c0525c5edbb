#!/usr/bin/env bash
# Installs what is missing, builds, starts the device simulator on 127.0.0.1 and opens Wavelo
# connected to it, so the meters move at once. The simulator stops when the window closes.
# Further arguments go to Wavelo (e.g. --settings FILE).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
dir=${WAVELO_BUILD_DIR:-$top/build}
port=${QUARLIN_PORT:-1080}

# The simulator says when it listens; Wavelo connects only then.
ready=$(mktemp)
"$dir/quarlin-sim" --port "$port" >"$ready" &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -f "$ready"' EXIT
for _ in $(seq 100); do
    grep -q listening "$ready" && break
    if ! kill -0 $sim 2>/dev/null; then
        echo "The simulator did not start (is port $port in use? set QUARLIN_PORT)." >&2
        exit 1
    fi
    sleep 0.1
done
cat "$ready"

wavelo=("$dir/wavelo" --server 127.0.0.1 --port "$port" --connect "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Wavelo under Xvfb (set DISPLAY to see the window)."
    xvfb-run -a "${wavelo[@]}"
else
    "${wavelo[@]}"
fi
