#!/usr/bin/env bash
# Builds Wavelo, runs its window against the simulator under Xvfb, records a little on every
# recorder page and saves a picture of each page into docs/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
dir=${WAVELO_BUILD_DIR:-$top/build}
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$dir/wavelo-screenshots" "$top/docs"
