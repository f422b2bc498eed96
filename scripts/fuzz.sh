#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs them side by side
# for SECONDS (default 60): every target, or those named after SECONDS,
# each in FUZZ_WORKERS processes (default 1) that share one corpus and
# start from the seeds in tests/fuzz/seeds/, at a low priority so that the
# machine stays usable. What libFuzzer finds is kept in build-fuzz/corpus/;
# an input that crashes, hangs or leaks lands in build-fuzz/artifacts/ and
# makes the script fail. Keep such an input, once its fault is mended, in
# tests/fuzz/regressions/TARGET/ so that the normal suite runs it for good.
# Not part of the test suite or of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
workers=${FUZZ_WORKERS:-1}
if ! command -v clang++ >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi
scripts/install-deps.sh
build=build-fuzz
CXX=clang++ cmake -S . -B "$build" -DTESSARO_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_all -j"$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in tests/fuzz/seeds/*/; do targets+=("$(basename "$seeds")"); done
fi
# No port of this machine is ever opened, whatever an input says.
export TESSARO_PORTS=
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  rm -f "$build/fuzz-$t".*.log
  for ((w = 1; w <= workers; w++)); do
    nice "$build/fuzz-$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" "tests/fuzz/seeds/$t" \
      >"$build/fuzz-$t.$w.log" 2>&1 &
  done
done
failed=0
wait || true
for t in "${targets[@]}"; do
  runs=$(cat "$build/fuzz-$t".*.log | awk '/^stat::number_of_executed_units:/ { n += $2; seen = 1 } END { if (seen) print n }')
  found=$(find "$build/artifacts/$t" -type f | wc -l)
  printf '%-14s %12s executions, %s crashing inputs\n' "$t" "${runs:-?}" "$found"
  if [ "$found" -gt 0 ] || [ -z "$runs" ]; then
    failed=1
    cat "$build/fuzz-$t".*.log | grep -m1 -E "ERROR|SUMMARY|fuzz property" || true
  fi
done
exit "$failed"
