#!/bin/sh
# Regenerates the README's pictures from the issue as it is now: Page One, an article page, a
# section menu and an advertisement, each as the reader sees it.
set -eu
cd "$(dirname "$0")/../.."
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target screen_picture >/dev/null
mkdir -p doc/pictures
build/tools/pictures/screen_picture "" > doc/pictures/page-one.svg
build/tools/pictures/screen_picture "b" > doc/pictures/menu-ads.svg
build/tools/pictures/screen_picture "bd" > doc/pictures/advert-tidepool.svg
build/tools/pictures/screen_picture "ea" > doc/pictures/article-page.svg
echo "pictures written to doc/pictures/"
