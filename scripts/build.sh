#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as BUILD_DIR):
# everything, or only the targets that TARGETS names (separated by spaces).
# Extra arguments go to the configuration (cmake -D...).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" "$@" >/dev/null
targets=()
for target in ${TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$BUILD_DIR" -j"$(nproc)" "${targets[@]}"
