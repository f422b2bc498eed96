#!/usr/bin/env bash
# Builds the Debian package tessaro_VERSION_ARCH.deb into this folder: a
# build of its own in build-package/ (Debian's hardened build flags, no
# tests), packed by CPack, whose dependencies dpkg-shlibdeps finds from the
# shared libraries the programs link; then lintian checks it and fails on
# an error. Install it with: sudo apt install ./tessaro_*.deb
# Slow (a whole build), so not part of the test suite; JOBS sets how many
# compilers run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
missing=()
for p in dpkg-dev lintian; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

build=build-package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DTESSARO_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" -B "$PWD/$build/packages"
deb=$(find "$build/packages" -maxdepth 1 -name 'tessaro_*.deb')
cp "$deb" .
deb=$(basename "$deb")
echo "$deb:"
dpkg-deb --field "$deb" Package Version Architecture Depends
lintian --fail-on error --display-info "$deb"
echo "lintian found no error in $deb"
