#!/bin/sh
# Writes the site's index.html from web/page/index.html to standard output. A link preview
# wants the preview image's full address: given the address of the folder the site is served
# from (https://example.org/quillwire/), the page names its image in full and gives that folder
# as its own address (og:url); given none, the image's address stays relative to the page.
# Only http:// or https:// followed by letters, digits and ._~:/@!$()*+,;=%- is taken, with a
# / added at the end if it has none; anything else (a space, a quote, an angle bracket, an
# ampersand, a query or a fragment, a line break, another scheme) is refused with status 2 and
# nothing written, so nothing from it can end up as markup of its own.
#
#   web/site_page.sh [ADDRESS] > index.html
set -eu
cd "$(dirname "$0")/.."
address=${1:-}
if [ -z "$address" ]; then
  exec cat web/page/index.html
fi
line_break='
'
case $address in
  *"$line_break"*) address=" " ;;  # grep reads a line at a time: refused below as a whole
esac
if ! printf '%s\n' "$address" | grep -Eq '^https?://[A-Za-z0-9._~:/@!$()*+,;=%-]+$'; then
  echo "web/site_page.sh: not the plain http or https address of a folder: $1" >&2
  exit 2
fi
case $address in */) ;; *) address=$address/ ;; esac
# The address holds none of sed's | and &, nor a backslash or a line break, so it goes into
# sed's replacement text as it is.
sed -e "s|<meta property=\"og:image\" content=\"page-one.png\">|<meta property=\"og:image\" content=\"${address}page-one.png\">|" \
  -e "s|<meta property=\"og:type\" content=\"website\">|&\\n<meta property=\"og:url\" content=\"$address\">|" \
  web/page/index.html
