#!/usr/bin/env bash
# Holds the .deb to the ecosystem's own tools: lintian (no error, no warning), the launcher to
# desktop-file-validate, the metainfo to appstreamcli, the manual page to man --warnings.
#   tests/package/check_package.sh mole_VERSION_ARCH.deb
set -euo pipefail
deb=$(realpath "$1")
root=$(mktemp -d /tmp/mole-package-check.XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

echo "-- lintian"
lintian --fail-on error,warning --display-info --pedantic "$deb"
echo "-- desktop-file-validate"
desktop-file-validate "$root"/usr/share/applications/*.desktop
echo "-- appstreamcli validate --no-net"
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml
echo "-- man --warnings"
# man reports its warnings on stderr and still succeeds, so any word there is a failure.
warnings=$(man --warnings -E UTF-8 -l "$root"/usr/share/man/man6/mole.6.gz 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
echo "package clean: lintian, desktop-file-validate, appstreamcli, man"
