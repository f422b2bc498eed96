#!/usr/bin/env bash
# Builds Tessaro and the virtual TI-85, starts the calculator in the
# background on a private socket and Tessaro in this terminal, linked to it
# on LPT1. The calculator's log goes to build/virtual-ti85.log, its control
# socket is build/virtual-ti85.control, and variables
# sent to it land in build/virtual-ti85-memory/. Extra arguments go to the
# calculator (for example --send FILE... or --offer-every 10).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
BUILD_DIR=build scripts/build.sh >/dev/null

dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaro.XXXXXX")
socket="$dir/ti85.sock"
mkdir -p build/virtual-ti85-memory
build/virtual-ti85 --listen "$socket" --store build/virtual-ti85-memory \
  --control build/virtual-ti85.control "$@" >build/virtual-ti85.log 2>&1 &
calc=$!
cleanup() {
  kill "$calc" 2>/dev/null || true
  wait "$calc" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

status=0
TESSARO_PORTS="LPT1=virtual:$socket" build/tessaro || status=$?
exit "$status"
