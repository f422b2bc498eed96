# The corpus folder for the test scripts, as the C++ tests find it: source
# this, then `need_corpus DEFAULT` sets $corpus to $TESSARO_CORPUS or DEFAULT,
# or ends the script as skipped (77) with a message that names the folder.
need_corpus() {
  corpus=${TESSARO_CORPUS:-$1}
  if [ ! -d "$corpus" ]; then
    echo "SKIP: the corpus folder $corpus is absent (set TESSARO_CORPUS to a copy of it to run this test)"
    exit 77
  fi
}
