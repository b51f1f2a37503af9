#!/bin/sh
# Builds the web edition into build-web/site/: index.html, its style sheet and script, the
# WebAssembly module and its script, the font with its licence, and the pictures drawn from the
# issue by tools/pictures/screen_picture: Page One as the page shows it before its script has
# run (page-one.svg) and as the link preview's image (page-one.png), and the quill of Page One
# as the favicon (favicon.svg) and a phone's home-screen icon (touch-icon.png). Static files
# only: any web server can serve them, e.g. python3 -m http.server -d build-web/site
#
# A link preview wants its image's full address: with QUILLWIRE_SITE_URL set to the address of
# the folder the site will be served from (https://example.org/quillwire/), the page names the
# image's address in full and gives its own as og:url (web/site_page.sh); without it, the
# image's address is relative to the page. An address that is not plain http or https, or has a
# query or a fragment, is refused with status 2 before anything is built.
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
# The site's address is checked before anything is built or the old site taken away.
if ! web/site_page.sh "${QUILLWIRE_SITE_URL:-}" >/dev/null 2>&1; then
  echo "web/build.sh: QUILLWIRE_SITE_URL is not the plain http or https address of a folder:" \
    "${QUILLWIRE_SITE_URL:-}" >&2
  exit 2
fi
if ! command -v emcmake >/dev/null 2>&1; then
  echo "web/build.sh: Emscripten is not installed (Debian: apt-get install emscripten)" >&2
  exit 2
fi
cmake -S . -B build-web/host -DCMAKE_BUILD_TYPE=Release -DQUILLWIRE_TESTS=OFF >/dev/null
cmake --build build-web/host --target qwc screen_picture -j "$jobs"
emcmake cmake -S . -B build-web/wasm -C web/web.cmake \
  -DQUILLWIRE_HOST_QWC="$PWD/build-web/host/tools/qwc" >/dev/null
cmake --build build-web/wasm -j "$jobs"
site=build-web/site
rm -rf "$site"
mkdir -p "$site"
web/site_page.sh "${QUILLWIRE_SITE_URL:-}" >"$site/index.html"
cp web/page/page.css web/page/page.js build-web/wasm/web/quillwire.js \
  build-web/wasm/web/quillwire.wasm web/font/qw-mono.woff2 "$site/"
cp web/font/LICENSE "$site/qw-mono.LICENSE.txt"
pictures=build-web/host/tools/pictures/screen_picture
"$pictures" "" >"$site/page-one.svg"
"$pictures" --png "" >"$site/page-one.png"
# The icons: the 180x180-pixel square at (382, 99) around Page One's quill (columns 44 to 62,
# rows 8 to 14 of the picture's 9x18-pixel cells). The touch icon is that square of the PNG
# picture; the favicon is the SVG picture's shapes inside it alone, on black.
left=382 top=99 side=180
"$pictures" --png --crop "$left,$top,$side,$side" "" >"$site/touch-icon.png"
awk -v left="$left" -v top="$top" -v side="$side" 'NR == 1 { print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"" left " " top " " side " " side "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"15\" shape-rendering=\"crispEdges\">"; print "<rect x=\"" left "\" y=\"" top "\" width=\"" side "\" height=\"" side "\" fill=\"#000\"/>"; next }
  match($0, / y="[0-9]+"/) { y = substr($0, RSTART + 4, RLENGTH - 5) + 0
    x = 0; if (match($0, / x="[0-9]+"/)) x = substr($0, RSTART + 4, RLENGTH - 5) + 0
    if (y >= 90 && y <= 297 && (x >= 370 || $0 ~ /width="720"/) && x <= 562 && $0 !~ /fill="#000000"/) print; next }
  /^<\/svg>/ { print }' "$site/page-one.svg" >"$site/favicon.svg"
echo "web/build.sh: the site is in $site"
