#!/usr/bin/env bash
# Makes the Debian package from the Linux build, installs it with apt-get as a user would, checks
# what it holds, runs the installed zemra-s2p against the build's, and removes the package again.
# Builds the Linux programs when ./test.sh has not.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

scripts/setup.sh
scripts/install-missing.sh dpkg-dev file

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build build
rm -f build/zemra-pxi_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls "$PWD"/build/zemra-pxi_*.deb)
contents=$(dpkg-deb --contents "$deb")
for file in usr/bin/zemra-pxi usr/bin/zemra-s2p usr/bin/zemra-apply usr/bin/zemra-measure usr/bin/zemra-match \
  usr/share/applications/zemra-pxi.desktop usr/share/icons/hicolor/scalable/apps/zemra-pxi.svg; do
  grep -q " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
! grep -qi vexona <<<"$contents" || fail "the package holds the stand-in driver"
depends=$(dpkg-deb --field "$deb" Depends)
grep -q libqt6widgets6 <<<"$depends" || fail "the package's dependencies lack Qt Widgets: $depends"

as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null
work=$(mktemp -d)
mkdir -p "$work/installed" "$work/build"
/usr/bin/zemra-s2p tests/data/cross-check/topology5.ini --sweep 1M 6G 401 --ports 1,2 --out-dir "$work/installed" >/dev/null ||
  fail "the installed zemra-s2p failed"
build/bin/zemra-s2p tests/data/cross-check/topology5.ini --sweep 1M 6G 401 --ports 1,2 --out-dir "$work/build" >/dev/null
for file in "$work"/build/*.s2p; do
  cmp -s <(tail -n +2 "$file") <(tail -n +2 "$work/installed/$(basename "$file")") ||
    fail "the installed zemra-s2p wrote another $(basename "$file")"
done
as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q zemra-pxi >/dev/null
[ ! -e /usr/bin/zemra-s2p ] || fail "removing the package left /usr/bin/zemra-s2p"
rm -rf "$work"

elapsed=$(($(date +%s) - started))
if [ "$failed" -ne 0 ]; then
  echo "deb-check: FAILED after ${elapsed} s" >&2
  exit 1
fi
echo "deb-check: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) passed in ${elapsed} s"
