#!/usr/bin/env bash
# The suite as a clone of the repository alone runs it: with the corpus
# folder absent, every test passes or skips, and the skipped ones name the
# folder they looked for. The soak reads no corpus and is left out.
# Usage: without_corpus_test.sh <build folder>
set -u
build=${1:?usage: $0 <build folder>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TESSARO_CORPUS=$work/no-corpus TESSARO_PORTS=

if ! (cd "$build" && ctest -E '^(suite_without_corpus|soak_short)$' -j"$(nproc)" --output-on-failure) >"$work/log" 2>&1; then
  tail -80 "$work/log"
  echo "FAIL: the suite does not pass without the corpus"
  exit 1
fi
grep -q "(Skipped)" "$work/log" || { echo "FAIL: no test skipped without the corpus"; exit 1; }
"$build/tests/transfer_var_file_tests" --gtest_filter='Corpus.*' >"$work/one" 2>&1
grep -qF "the corpus folder $TESSARO_CORPUS is absent" "$work/one" || {
  cat "$work/one"
  echo "FAIL: a skipped test does not name the folder"
  exit 1
}
echo "ok: $(grep -c '(Skipped)' "$work/log") tests skipped without the corpus, the rest passed"
