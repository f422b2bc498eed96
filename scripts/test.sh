#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then the
# same suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
# Set TESSARO_QUICK=1 to skip the sanitizer pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Tests never reach real hardware: every port they use is virtual.
export TESSARO_PORTS=
BUILD_DIR=build scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
if [ "${TESSARO_QUICK:-0}" != 1 ]; then
  BUILD_DIR=build-sanitize scripts/build.sh -DTESSARO_SANITIZE=ON
  (cd build-sanitize && ctest --output-on-failure -j"$(nproc)")
fi
