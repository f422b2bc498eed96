#!/usr/bin/env bash
# The suite as a clone of the repository alone runs it: with the corpus
# folder absent, every GoogleTest program passes (its corpus tests skip and
# name the folder they looked for), and every test script that is given the
# corpus skips (77).
# Usage: without_corpus_test.sh <build folder>
set -u
build=${1:?usage: $0 <build folder>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TESSARO_CORPUS=$work/no-corpus TESSARO_PORTS=

# The suite's commands, as ctest knows them: one line per test, the program
# first; a GoogleTest program once however many of its tests there are.
(cd "$build" && ctest -N --show-only=json-v1) | python3 -c '
import json, sys
seen = set()
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    if not command or command[0] in seen:
        continue
    if any(a.startswith("--gtest_filter") for a in command):
        seen.add(command[0])
        print("gtest", command[0])
    elif any("/corpus" in a for a in command):
        print("script", " ".join(command))
' >"$work/commands" || { echo "FAIL: ctest could not list the suite"; exit 1; }

failed=0 programs=0 scripts=0
while read -r kind command; do
  if [ "$kind" = gtest ]; then
    programs=$((programs + 1))
    if ! $command --gtest_brief=1 >"$work/out" 2>&1; then
      tail -40 "$work/out"
      echo "FAIL: $command fails without the corpus"
      failed=1
    elif grep -q "SKIPPED" "$work/out" && ! grep -qF "the corpus folder $TESSARO_CORPUS is absent" "$work/out"; then
      echo "FAIL: $command skips without naming the folder"
      failed=1
    fi
  else
    scripts=$((scripts + 1))
    $command >"$work/out" 2>&1
    status=$?
    if [ $status != 77 ] || ! grep -qF "$TESSARO_CORPUS is absent" "$work/out"; then
      cat "$work/out"
      echo "FAIL: $command did not skip (status $status) naming the folder"
      failed=1
    fi
  fi
done <"$work/commands"
[ "$programs" -gt 0 ] || { echo "FAIL: no test programs found"; exit 1; }
[ $failed = 0 ] && echo "ok: $programs test programs passed and $scripts scripts skipped without the corpus"
exit $failed
