#!/usr/bin/env bash
# scripts/deps.sh against a fake machine: apt-get, dpkg-query, systemctl, update-rc.d and service
# are stand-ins on PATH, and the machine's files (policy-rc.d, /run/systemd/system, /etc/init.d)
# lie under WAVELO_DEPS_ROOT. The fake apt-get does what a broker's or database's maintainer
# script does: enable the service, and start it unless policy-rc.d answers 101.
#
#   bash tests/setup/tst_deps.sh scripts/deps.sh
set -uo pipefail
deps=$(realpath "$1")
failures=0
passes=0

# fake MACHINE: a folder with bin/ and root/; state files list installed, enabled, running.
fake() {
    local m=$1
    mkdir -p "$m/bin" "$m/root/usr/sbin" "$m/root/etc/init.d"
    : >"$m/installed" && : >"$m/enabled" && : >"$m/running" && : >"$m/log"
    cat >"$m/bin/dpkg-query" <<FAKE
#!/bin/sh
grep -qx "\$3" "$m/installed" && printf 'install ok installed'
FAKE
    cat >"$m/bin/apt-get" <<FAKE
#!/bin/bash
echo "apt-get \$*" >>"$m/log"
[ "\$1" = install ] || exit 0
for p in "\$@"; do
    case "\$p" in -*|install) continue ;; esac
    [ "\$p" = "\${FAIL_AT:-}" ] && exit 100
    echo "\$p" >>"$m/installed"
    case "\$p" in
        mosquitto|influxdb|otherd)
            printf '#!/bin/sh\n' >"$m/root/etc/init.d/\$p"; chmod +x "$m/root/etc/init.d/\$p"
            echo "\$p" >>"$m/enabled"
            policy=$m/root/usr/sbin/policy-rc.d
            if [ -x "\$policy" ] && { "\$policy" "\$p" start; [ \$? -eq 101 ]; }; then
                echo "start of \$p refused by policy-rc.d" >>"$m/log"
            else
                echo "\$p" >>"$m/running"
            fi ;;
    esac
done
FAKE
    cat >"$m/bin/systemctl" <<FAKE
#!/bin/bash
echo "systemctl \$*" >>"$m/log"
now=; [ "\$2" = --now ] && now=1
unit=\${!#}; name=\${unit%.service}
sed -i "/^\$name\\\$/d" "$m/enabled"
[ -n "\$now" ] && sed -i "/^\$name\\\$/d" "$m/running"
exit 0
FAKE
    cat >"$m/bin/update-rc.d" <<FAKE
#!/bin/sh
echo "update-rc.d \$*" >>"$m/log"
FAKE
    cat >"$m/bin/service" <<FAKE
#!/bin/sh
echo "service \$*" >>"$m/log"
[ "\$2" = stop ] && sed -i "/^\$1\\\$/d" "$m/running"
exit 0
FAKE
    chmod +x "$m/bin/"*
}

run() {
    local m=$1
    shift
    PATH="$m/bin:$PATH" WAVELO_DEPS_ROOT="$m/root" bash "$deps" "$@" >>"$m/log" 2>&1
}

check() {
    local what=$1 m=$2
    shift 2
    if ! "$@"; then
        echo "FAIL: $what"
        sed 's/^/    /' "$m/log"
        failures=$((failures + 1))
    else
        echo "PASS: $what"
        passes=$((passes + 1))
    fi
}

nothing_listed() { [ ! -s "$1" ]; }
ours_absent() { ! grep -qxE 'mosquitto|influxdb' "$1"; }

# A bare machine: both installed, neither started, neither enabled, no policy-rc.d left behind.
for systemd in yes no; do
    m=$(mktemp -d)
    fake "$m"
    [ $systemd = yes ] && mkdir -p "$m/root/run/systemd/system"
    run "$m" mosquitto influxdb libfoo otherd
    check "bare machine (systemd $systemd): status 0" "$m" test $? -eq 0
    check "bare machine (systemd $systemd): the installs were refused a start" "$m" \
        test "$(grep -c 'refused by policy-rc.d' "$m/log")" -eq 2
    check "bare machine (systemd $systemd): nothing started" "$m" ours_absent "$m/running"
    check "bare machine (systemd $systemd): nothing enabled at boot" "$m" \
        ours_absent "$m/enabled"
    # Another package's service installed in the same run starts as its package wants.
    check "bare machine (systemd $systemd): another service starts" "$m" \
        grep -qx otherd "$m/running"
    check "bare machine (systemd $systemd): no policy-rc.d left" "$m" \
        test ! -e "$m/root/usr/sbin/policy-rc.d"
    rm -rf "$m"
done

# The machine's own policy-rc.d stays as it is, even one that lets services start; what the run
# installed is stopped and disabled all the same.
for answer in 0 101; do
    m=$(mktemp -d)
    fake "$m"
    mkdir -p "$m/root/run/systemd/system"
    printf '#!/bin/sh\nexit %s\n' $answer >"$m/root/usr/sbin/policy-rc.d"
    chmod 755 "$m/root/usr/sbin/policy-rc.d"
    cp -p "$m/root/usr/sbin/policy-rc.d" "$m/policy.before"
    run "$m" mosquitto
    check "own policy-rc.d (exit $answer) kept" "$m" \
        cmp -s "$m/policy.before" "$m/root/usr/sbin/policy-rc.d"
    check "own policy-rc.d (exit $answer): nothing running" "$m" nothing_listed "$m/running"
    check "own policy-rc.d (exit $answer): nothing enabled" "$m" nothing_listed "$m/enabled"
    rm -rf "$m"
done

# A broker the user installed and runs before the set-up is not touched; the database that
# this run installs is switched off.
m=$(mktemp -d)
fake "$m"
mkdir -p "$m/root/run/systemd/system"
echo mosquitto >"$m/installed" && echo mosquitto >"$m/enabled" && echo mosquitto >"$m/running"
run "$m" mosquitto influxdb
check "user's broker still enabled and running" "$m" \
    test "$(cat "$m/enabled") $(cat "$m/running")" = "mosquitto mosquitto"
check "user's broker not asked to stop" "$m" bash -c "! grep -q 'mosquitto.service' '$m/log'"
check "database installed by this run disabled" "$m" grep -q 'disable --now influxdb.service' "$m/log"
rm -rf "$m"

# An installation that fails after the broker was configured still leaves it off.
m=$(mktemp -d)
fake "$m"
FAIL_AT=libfoo run "$m" mosquitto libfoo
status=$?
check "failed installation: failure reported" "$m" test $status -ne 0
check "failed installation: broker not enabled" "$m" nothing_listed "$m/enabled"
check "failed installation: no policy-rc.d left" "$m" test ! -e "$m/root/usr/sbin/policy-rc.d"
rm -rf "$m"

# Nothing missing: nothing installed, nothing changed.
m=$(mktemp -d)
fake "$m"
printf 'mosquitto\ninfluxdb\n' >"$m/installed"
run "$m" mosquitto influxdb
check "nothing missing: apt-get not called" "$m" bash -c "! grep -q apt-get '$m/log'"
rm -rf "$m"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
