#!/bin/sh
# Installs the test packages of tests/packages that this machine lacks. As root it runs
# apt-get update and apt-get install -y; anyone else is shown the exact line to run, and the
# script fails at once. Without dpkg (not Debian) it only says so: CMake then leaves out
# whatever it cannot find, naming it.
set -eu
cd "$(dirname "$0")/.."
list=tests/packages
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "not a Debian system: install by hand what $list names, if CMake says it is missing"
  exit 0
fi
# What the installed packages provide counts as there, as it does for apt: a Node.js from
# outside Debian provides npm, and installing Debian's npm would take that Node.js away.
provided=" $(dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null |
  sed -n 's/^ii *|//p' | tr ',' '\n' | sed 's/(.*//' | tr -d ' ' | tr '\n' ' ')"
missing=""
for package in $(sed -e 's/#.*//' "$list"); do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case $status in
    *" installed") continue ;;
  esac
  case $provided in
    *" $package "*) ;;
    *) missing="$missing $package" ;;
  esac
done
[ -z "$missing" ] && exit 0
line="apt-get update && apt-get install -y$missing"
if [ "$(id -u)" -ne 0 ]; then
  echo "test packages missing:$missing" >&2
  echo "install them as root, then run this again:" >&2
  echo "  $line" >&2
  exit 1
fi
echo "installing the missing test packages:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update
# shellcheck disable=SC2086 # one word per package
apt-get install -y $missing
