#!/bin/sh
# Writes the site's index.html from web/page/index.html to standard output. A link preview
# wants the preview image's full address: given the address the site is served from
# (https://example.org/quillwire/), the page names its image in full and gives its own address
# as og:url; given none, the image's address stays relative to the page. An address that is not
# plain http or https, or holds a quote, a space, an angle bracket or an ampersand, is refused
# with status 2, so nothing from it can end up as markup of its own.
#
#   web/site_page.sh [ADDRESS] > index.html
set -eu
cd "$(dirname "$0")/.."
address=${1:-}
if [ -z "$address" ]; then
  exec cat web/page/index.html
fi
if ! printf '%s\n' "$address" | grep -Eq '^https?://[A-Za-z0-9._~:/?#@!$()*+,;=%-]+$'; then
  echo "web/site_page.sh: not a plain http or https address: $address" >&2
  exit 2
fi
case $address in */) ;; *) address=$address/ ;; esac
# The address has no | or & (neither is allowed above), so it goes into sed's text as it is.
sed -e "s|<meta property=\"og:image\" content=\"page-one.png\">|<meta property=\"og:image\" content=\"${address}page-one.png\">|" \
  -e "s|<meta property=\"og:type\" content=\"website\">|&\\n<meta property=\"og:url\" content=\"$address\">|" \
  web/page/index.html
