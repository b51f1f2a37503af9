#!/bin/sh
# The web edition's tests: builds the site (web/build.sh) and runs browser.test.mjs in Debian's
# Chromium and Firefox ESR (over WebDriver BiDi) through playwright-core, against the site served
# from 127.0.0.1, the headless console (web_cells) and the terminal build of the given build
# folder. QW_SHOTS=FOLDER keeps the screenshots of phones and of a ratio of 1.25 there.
#
#   tests/web/run.sh [BUILD_DIR]     (default: build)
#
# Where Emscripten, Node.js, Chromium or playwright-core cannot be had, says so and skips; with
# QUILLWIRE_ALL_TESTS=ON (tests/run_all.sh, which has installed them all) it fails instead.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$root/${1:-build}" && pwd)
skip() {
  if [ "${QUILLWIRE_ALL_TESTS:-OFF}" = ON ]; then
    echo "web tests cannot run: $*" >&2
    exit 1
  fi
  echo "web tests SKIPPED: $*"
  exit 0
}
command -v emcmake >/dev/null 2>&1 || skip "Emscripten is not installed (Debian: emscripten)"
command -v node >/dev/null 2>&1 || skip "Node.js is not installed"
command -v npm >/dev/null 2>&1 || skip "npm is not installed"
command -v chromium >/dev/null 2>&1 || skip "Chromium is not installed (Debian: chromium)"
command -v firefox-esr >/dev/null 2>&1 || command -v firefox >/dev/null 2>&1 ||
  skip "Firefox is not installed (Debian: firefox-esr)"
[ -x "$build/tests/web_cells" ] || skip "no $build/tests/web_cells: build the tests first"
[ -x "$build/tests/await_key_wait" ] || skip "no $build/tests/await_key_wait: build the tests first"
if [ ! -d "$here/node_modules/playwright-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error) || skip "playwright-core cannot be installed"
fi
start=$(date +%s)
"$root/web/build.sh"
echo "web/build.sh took $(($(date +%s) - start)) s"
cd "$here"
QW_SITE="$root/build-web/site" QW_WEB_CELLS="$build/tests/web_cells" \
  QW_KEY_WAIT="$build/tests/await_key_wait" QW_READER="$build/src/quillwire" node --test --test-reporter=tap browser.test.mjs
