#!/bin/sh
# Regenerates the README's pictures from the issue as it is now: Page One, an article page, a
# section menu and an advertisement, each as the reader sees it.
#
#   tools/pictures/make_pictures.sh [FOLDER]    (default: doc/pictures)
#
# SCREEN_PICTURE names a built screen_picture to draw with; without it, build/ builds one.
set -eu
cd "$(dirname "$0")/../.."
out=${1:-doc/pictures}
tool=${SCREEN_PICTURE:-}
if [ -z "$tool" ]; then
  cmake -S . -B build >/dev/null
  cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target screen_picture >/dev/null
  tool=build/tools/pictures/screen_picture
fi
mkdir -p "$out"
"$tool" "" >"$out/page-one.svg"
"$tool" "b" >"$out/menu-ads.svg"
"$tool" "bd" >"$out/advert-tidepool.svg"
"$tool" "ea" >"$out/article-page.svg"
echo "pictures written to $out/"
