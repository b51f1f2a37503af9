#!/bin/sh
# The README's pictures are the issue as it reads now: drawn again by the given screen_picture,
# each is the same to the byte as the one in doc/pictures. A change to any of the four screens
# they show without tools/pictures/make_pictures.sh run after it fails here, naming them.
#
#   tests/doc_pictures_test.sh SCREEN_PICTURE
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SCREEN_PICTURE=$1 "$root/tools/pictures/make_pictures.sh" "$work" >/dev/null
stale=""
for picture in "$work"/*.svg; do
  name=$(basename "$picture")
  cmp -s "$picture" "$root/doc/pictures/$name" || stale="$stale $name"
done
if [ -n "$stale" ]; then
  echo "doc/pictures is not the issue as it reads now:$stale (run tools/pictures/make_pictures.sh)"
  exit 1
fi
echo "doc/pictures: $(ls "$work" | wc -l) pictures, each as the issue draws it now"
