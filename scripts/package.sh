#!/usr/bin/env bash
# Builds the Debian package of Wavelo: installs what is missing, makes a Release build in
# build-package/ (or $WAVELO_PACKAGE_DIR), runs cpack -G DEB and checks the .deb with lintian,
# which must report no error, then checks the packaged wavelo-record unit (check-unit.sh).
# The .deb is left in the project folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${WAVELO_PACKAGE_DIR:-$top/build-package}

"$top/scripts/deps.sh"
# What packaging needs beyond building: dpkg-shlibdeps (dpkg-dev), fakeroot, lintian, the
# validators of the desktop entry and the metainfo, and for the unit checks systemd-analyze
# (systemd) and man (man-db), which verify uses to find the page named in Documentation=.
"$top/scripts/deps.sh" dpkg-dev fakeroot file lintian desktop-file-utils appstream \
    systemd man-db

desktop-file-validate "$top/packaging/org.example.wavelo.desktop"

# Debian's hardening flags, as a package built by dpkg-buildpackage would get them.
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DWAVELO_BUILD_TESTS=OFF -DWAVELO_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
appstreamcli validate --no-net "$dir/org.example.wavelo.metainfo.xml"

rm -f "$dir"/wavelo_*.deb
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/wavelo_*.deb)
cp "$deb" "$top/"
deb="$top/$(basename "$deb")"

dpkg-deb --field "$deb"
# Errors fail the build; warnings are shown.
lintian --fail-on error "$deb"

# The unit as packaged: the files that were really put into the .deb, at their places there.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
"$top/scripts/check-unit.sh" "$unpacked/usr/bin/wavelo-record" \
    "$unpacked/usr/lib/systemd/system/wavelo-record@.service" \
    "$unpacked/usr/share/man/man1/wavelo-record.1.gz"
echo "Package: $deb"
echo "Install it with: sudo apt install $deb"
