#!/usr/bin/env bash
# Installs every package needed to build, run and test Tessaro (Debian 12).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
packages=(
  g++ cmake make pkg-config
  libncurses-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtifiles-dev libticalcs-dev
  libpng-dev
  libgif-dev
  libchafa-dev
  python3-pil
  tmux
  man-db bash-completion
  netcat-openbsd
  libusb-1.0-0-dev
  umockdev libumockdev-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
