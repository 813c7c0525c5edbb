#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Wavelo need, if any is missing.
# Given package names, installs those instead (the scripts that need more call it so).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    libbenchmark-dev libsystemd-dev systemd libmosquitto-dev
    mosquitto mosquitto-clients influxdb influxdb-client openssl
    xvfb xauth x11-utils
    fonts-dejavu-core fonts-liberation fonts-crosextra-caladea
)
if [ $# -gt 0 ]; then
    packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
