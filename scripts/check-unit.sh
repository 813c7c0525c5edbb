#!/usr/bin/env bash
# Checks the systemd unit of wavelo-record without installing anything and without systemd
# as PID 1: builds a throwaway root holding the binary and the unit where a package puts them,
# then
#   (a) systemd-analyze verify on an instance: unknown keys, bad values, missing dependencies,
#       ExecStart's binary missing or not executable and, given MANPAGE, Documentation= not
#       found; any message counts as a failure;
#   (b) systemd-analyze security --offline: prints the overall exposure and fails above 3.0.
# Usage: check-unit.sh BINARY [UNIT [MANPAGE]]
#   UNIT defaults to packaging/wavelo-record@.service of this repository; MANPAGE is
#   wavelo-record.1 or .1.gz (without it the man page check is skipped).
# Works as root and as an ordinary user.
set -euo pipefail

max_exposure=3.0
instance=wavelo-record@bench1.service

usage() {
    echo "Usage: $0 BINARY [UNIT [MANPAGE]]" >&2
    exit 2
}
[ $# -ge 1 ] && [ $# -le 3 ] || usage
top=$(cd "$(dirname "$0")/.." && pwd)
binary=$1
unit=${2:-$top/packaging/wavelo-record@.service}
manpage=${3:-}

for f in "$binary" "$unit" ${manpage:+"$manpage"}; do
    if [ ! -f "$f" ]; then
        echo "check-unit: no such file: $f" >&2
        exit 2
    fi
done
if ! command -v systemd-analyze >/dev/null; then
    echo "check-unit: systemd-analyze is missing (apt-get install systemd)" >&2
    exit 1
fi
# Only the throwaway root's units may count, not a caller's search path.
unset SYSTEMD_UNIT_PATH

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# verify --root resolves everything inside the root, so the units the instance depends on
# (sysinit.target, network-online.target, ...) must be there too: copy the host's. Symlinks
# could not be used, they would be followed inside the root as well.
host_units=/usr/lib/systemd/system
if [ ! -e "$host_units/sysinit.target" ]; then
    echo "check-unit: $host_units/sysinit.target is missing (apt-get install systemd)" >&2
    exit 1
fi
mkdir -p "$root/usr/bin" "$root/usr/lib/systemd"
cp -a "$host_units" "$root/usr/lib/systemd/system"
# The binary keeps its mode: a package that ships it without x bits must fail verify.
cp --preserve=mode "$binary" "$root/usr/bin/wavelo-record"
install -m 644 "$unit" "$root/usr/lib/systemd/system/wavelo-record@.service"

man_args=(--man=no)
if [ -n "$manpage" ]; then
    if ! command -v man >/dev/null; then
        echo "check-unit: man is missing (apt-get install man-db)" >&2
        exit 1
    fi
    # verify runs the host's man; MANPATH points it at the throwaway root alone.
    mkdir -p "$root/usr/share/man/man1"
    case $manpage in
        *.gz) install -m 644 "$manpage" "$root/usr/share/man/man1/wavelo-record.1.gz" ;;
        *) install -m 644 "$manpage" "$root/usr/share/man/man1/wavelo-record.1" ;;
    esac
    export MANPATH=$root/usr/share/man
    man_args=(--man=yes)
fi

status=0

echo "== systemd-analyze verify $instance"
# --recursive-errors=yes turns warnings into a failing exit status; an empty output is demanded
# as well, so that nothing printed slips through.
if out=$(systemd-analyze verify --root="$root" "${man_args[@]}" --recursive-errors=yes \
        "$instance" 2>&1) && [ -z "$out" ]; then
    echo "verify: OK"
else
    printf '%s\n' "${out:-verify failed without a message}"
    echo "verify: FAILED"
    status=1
fi

echo "== systemd-analyze security --offline=true $instance"
# --threshold counts in tenths: 30 means an exposure of 3.0; above it the exit status is 1.
threshold=${max_exposure/./}
set +e
out=$(systemd-analyze security --offline=true --root="$root" --threshold="$threshold" \
    --no-pager "$instance" 2>&1)
rc=$?
set -e
level=$(printf '%s\n' "$out" | sed -n 's/.*Overall exposure level for .*: \([0-9][0-9.]*\).*/\1/p')
if [ -z "$level" ]; then
    printf '%s\n' "$out"
    echo "security: FAILED (no overall exposure level in the output)"
    status=1
elif [ "$rc" -ne 0 ]; then
    # All but the settings that pass (marked ✓, or + without a UTF-8 locale).
    printf '%s\n' "$out" | grep -vE '^(✓|\+) ' || true
    echo "security: FAILED (exit status $rc), exposure $level (at most $max_exposure)"
    status=1
else
    # What is left open (marked ✗, or - without a UTF-8 locale), for the record.
    printf '%s\n' "$out" | grep -E '^(✗|-) ' || true
    echo "security: OK, exposure $level (at most $max_exposure)"
fi

exit "$status"
