#!/usr/bin/env bash
# Builds Tessaro, its tools and its help, starts the virtual TI-85 in the
# background on a private socket and Tessaro in this terminal, linked to it
# on LPT1. The calculator's log goes to build/virtual-ti85.log, its control
# socket is build/virtual-ti85.control, and variables
# sent to it land in build/virtual-ti85-memory/. A second run while one is
# going gets its own: build/virtual-ti85-2.log, build/virtual-ti85-2.control
# and build/virtual-ti85-2-memory/ (and so on), and says so. Extra arguments
# go to the calculator (for example --send FILE... or --offer-every 10).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
# Only the four programs and the help, so that the window comes soon; the
# tests and benchmarks are left to scripts/test.sh, which builds them in the
# same folder.
TARGETS="tessaro ti85-link ti85-files virtual-ti85 tessaro_help" BUILD_DIR=build scripts/build.sh >/dev/null

# The first name no other run holds: its lock lasts as long as this run
# (and the calculator and Tessaro, which inherit it).
name=build/virtual-ti85
for ((n = 2; ; n++)); do
  exec {lock}>"$name.lock"
  flock -n "$lock" && break
  exec {lock}>&-
  name=build/virtual-ti85-$n
done
if [ "$name" != build/virtual-ti85 ]; then
  echo "scripts/run.sh: another run is using build/virtual-ti85.log and .control; this one uses" \
    "$name.log, $name.control and $name-memory/" >&2
  sleep 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaro.XXXXXX")
socket="$dir/ti85.sock"
mkdir -p "$name-memory"
build/virtual-ti85 --listen "$socket" --store "$name-memory" \
  --control "$name.control" "$@" >"$name.log" 2>&1 &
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
