#!/bin/sh
# Builds the web edition into build-web/site/: index.html, its script, the WebAssembly module
# and its script, and the font with its licence. Static files only: any web server can serve
# them, e.g. python3 -m http.server -d build-web/site
#
# Needs cmake, a C++ compiler for this machine (the content compiler runs here) and Emscripten
# (Debian's emscripten package).
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# Emscripten's optimizer needs acorn: Debian keeps it with its other Node.js modules, which a
# node from elsewhere does not look in.
if [ -d /usr/share/nodejs/acorn ]; then
  NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  export NODE_PATH
fi
if ! command -v emcmake >/dev/null 2>&1; then
  echo "web/build.sh: Emscripten is not installed (Debian: apt-get install emscripten)" >&2
  exit 2
fi
cmake -S . -B build-web/host -DCMAKE_BUILD_TYPE=Release -DQUILLWIRE_TESTS=OFF >/dev/null
cmake --build build-web/host --target qwc -j "$jobs"
emcmake cmake -S . -B build-web/wasm -C web/web.cmake \
  -DQUILLWIRE_HOST_QWC="$PWD/build-web/host/tools/qwc" >/dev/null
cmake --build build-web/wasm -j "$jobs"
site=build-web/site
rm -rf "$site"
mkdir -p "$site"
cp web/page/index.html web/page/page.js build-web/wasm/web/quillwire.js \
  build-web/wasm/web/quillwire.wasm web/font/qw-mono.woff2 "$site/"
cp web/font/LICENSE "$site/qw-mono.LICENSE.txt"
echo "web/build.sh: the site is in $site"
