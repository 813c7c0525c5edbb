#!/usr/bin/env bash
# Builds the Debian package of Wavelo: installs what is missing, makes a Release build in
# build-package/ (or $WAVELO_PACKAGE_DIR), runs cpack -G DEB and checks the .deb with lintian,
# which must report no error. The .deb is left in the project folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${WAVELO_PACKAGE_DIR:-$top/build-package}

"$top/scripts/deps.sh"
# What packaging needs beyond building: dpkg-shlibdeps (dpkg-dev), fakeroot, lintian and the
# validators of the desktop entry and the metainfo.
"$top/scripts/deps.sh" dpkg-dev fakeroot file lintian desktop-file-utils appstream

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
echo "Package: $deb"
echo "Install it with: sudo apt install $deb"
