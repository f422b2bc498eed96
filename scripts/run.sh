#!/usr/bin/env bash
# Builds Tessaro and starts it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
BUILD_DIR=build scripts/build.sh
# Until the virtual calculator ships, start on a PC with no link ports.
export TESSARO_PORTS=${TESSARO_PORTS-}
exec build/tessaro
