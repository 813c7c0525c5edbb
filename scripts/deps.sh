#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Wavelo need, if any is missing.
# Given package names, installs those instead (the scripts that need more call it so).
#
# The publishing tests start their own broker and database on loopback, so the services that
# Debian enables with mosquitto and influxdb stay off: installed here, they are neither started
# nor left enabled for the next boot. A broker or database that was installed before is left as
# it was, and so is a policy-rc.d the machine already has.
set -euo pipefail
# The root of the machine's own files; its suite (tests/setup/tst_deps.sh) points it elsewhere.
root=${WAVELO_DEPS_ROOT:-}
policy=$root/usr/sbin/policy-rc.d

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    libbenchmark-dev libsystemd-dev systemd libmosquitto-dev libmuparser-dev
    mosquitto mosquitto-clients influxdb influxdb-client openssl
    xvfb xauth x11-utils
    fonts-dejavu-core fonts-liberation fonts-crosextra-caladea qt6-translations-l10n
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

# The services of the packages this run installs; those installed before are the user's.
services=()
for p in "${missing[@]}"; do
    case "$p" in
        mosquitto | influxdb) services+=("$p") ;;
    esac
done

# Run also when the installation fails half-way, since a package may be configured by then.
switch_off() {
    for s in "${services[@]}"; do
        if [ -d "$root/run/systemd/system" ]; then
            "${sudo[@]}" systemctl disable --now "$s.service" >/dev/null 2>&1 || true
        else
            # No systemd running (a chroot, a container): the links for the next boot go, and a
            # start that a permissive policy-rc.d let through is stopped by the init script.
            if command -v systemctl >/dev/null; then
                "${sudo[@]}" systemctl disable "$s.service" >/dev/null 2>&1 || true
            fi
            if [ -x "$root/etc/init.d/$s" ]; then
                "${sudo[@]}" update-rc.d "$s" disable >/dev/null 2>&1 || true
                "${sudo[@]}" service "$s" stop >/dev/null 2>&1 || true
            fi
        fi
    done
    if [ -n "$own_policy" ]; then
        "${sudo[@]}" rm -f "$own_policy"
    fi
}
own_policy=
trap switch_off EXIT
trap 'exit 130' INT TERM HUP

# While installing, a policy-rc.d of ours keeps them from starting, unless the machine has one;
# the trap is set first, so that no policy of ours outlives the script.
if [ ${#services[@]} -gt 0 ] && [ ! -e "$policy" ] && [ ! -L "$policy" ]; then
    own_policy=$policy
    "${sudo[@]}" tee "$policy" >/dev/null <<'POLICY'
#!/bin/sh
# Written by Wavelo's scripts/deps.sh while it installs a broker or a database; removed after.
# Only those two are kept from starting; every other service starts as its package wants.
case "$1" in
mosquitto | mosquitto.service | influxdb | influxdb.service) exit 101 ;;
esac
exit 0
POLICY
    "${sudo[@]}" chmod 755 "$policy"
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
if [ ${#services[@]} -gt 0 ]; then
    echo "Installed, but not started nor enabled at boot: ${services[*]}"
fi
