#!/bin/sh
# web/site_page.sh, which writes the site's index.html: with no address the page is as written;
# with one, the preview image and the page's own address are given in full; an address that
# could carry markup or another scheme is refused and nothing is written.
set -u
cd "$(dirname "$0")/.."
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$(web/site_page.sh) || fail "no address: status $?"
[ "$out" = "$(cat web/page/index.html)" ] || fail "no address: the page is changed"

# address | the og:image it gives | the og:url it gives
while IFS='|' read -r address image url; do
  out=$(web/site_page.sh "$address") || { fail "$address: status $?"; continue; }
  printf '%s\n' "$out" | grep -qF "<meta property=\"og:image\" content=\"$image\">" ||
    fail "$address: og:image is not $image"
  [ "$(printf '%s\n' "$out" | grep -c '<meta property="og:url"')" = 1 ] || fail "$address: not one og:url"
  printf '%s\n' "$out" | grep -qF "<meta property=\"og:url\" content=\"$url\">" ||
    fail "$address: og:url is not $url"
  [ "$(printf '%s\n' "$out" | wc -l)" = "$(($(wc -l <web/page/index.html) + 1))" ] ||
    fail "$address: more changed than the two lines"
done <<'TABLE'
https://example.org/quillwire/|https://example.org/quillwire/page-one.png|https://example.org/quillwire/
https://example.org/quillwire|https://example.org/quillwire/page-one.png|https://example.org/quillwire/
http://127.0.0.1:8000/|http://127.0.0.1:8000/page-one.png|http://127.0.0.1:8000/
https://host.test/a;b/~c%20d/|https://host.test/a;b/~c%20d/page-one.png|https://host.test/a;b/~c%20d/
https://user@host.test:8443/q(1)/|https://user@host.test:8443/q(1)/page-one.png|https://user@host.test:8443/q(1)/
TABLE

for address in 'https://x.test/"><script>alert(1)</script>' "javascript:alert(1)" "https://a b/" \
  "https://x.test/?a=1&b=2" "ftp://x.test/" "https://x.test/|e" "//x.test/" "https://x.test/'" \
  "https://x.test/\\" "data:text/html,hi" "https://x.test/?/0" "https://x.test/#top" \
  "https://x.test/
<script>" "HTTPS://x.test/"; do
  out=$(web/site_page.sh "$address" 2>/dev/null)
  status=$?
  [ "$status" = 2 ] || fail "$address: status $status, not 2"
  [ -z "$out" ] || fail "$address: wrote a page"
done

[ "$failures" = 0 ] && echo "site page: all cases pass"
[ "$failures" = 0 ]
