#!/usr/bin/env bash
# Cross-builds the parts without Qt for 64-bit Windows with MinGW-w64 and checks them under Wine:
# every test program, zemra-apply against the MinGW-built stand-in driver, zemra-s2p's files against
# the Linux build's, byte for byte apart from the date line, also in a folder and from a model file
# whose names are not ASCII, and zemra-match's table against the Linux build's. Run after ./test.sh,
# which builds the Linux programs.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

packages=(g++-mingw-w64-x86-64-posix wine64 wine)
scripts/install-missing.sh "${packages[@]}"

build="build-windows"
linux_s2p=build/bin/zemra-s2p
linux_match=build/bin/zemra-match
mkdir -p "$build"
# A Wine of our own, quiet, without the .NET and browser installers, in a Western locale, so the
# ANSI code page is 1252 and holds the names checked below.
export WINEPREFIX="$PWD/$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMRA_WERROR=ON \
  -DZEMRA_GUI=OFF -DZEMRA_BUILD_BENCHMARKS=OFF
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# zemra-apply applies a model through VexoNA.dll and reports a driver failure with exit status 3.
status=0
wine "$build/bin/zemra-apply.exe" examples/matching.ini --options "Simulate=true" || status=$?
[ "$status" -eq 0 ] || fail "zemra-apply with the stand-in driver: exit status $status, expected 0"
status=0
err=$(wine "$build/bin/zemra-apply.exe" examples/matching.ini \
  --options "Simulate=true, DriverSetup=Fail:1150538@Channel1:Port1" 2>&1 >/dev/null) || status=$?
[ "$status" -eq 3 ] || fail "zemra-apply with an injected driver fault: exit status $status, expected 3"
[ -n "$err" ] || fail "zemra-apply with an injected driver fault: no driver message"

# zemra-s2p: the same files on both platforms, apart from the date line.
for program in "$linux_s2p" "$linux_match"; do
  [ -x "$program" ] || cmake --build build --target "$(basename "$program")"
done
work="$build/cross-check"
rm -rf "$work"
mkdir -p "$work"
compare() { # compare <linux dir> <windows dir>
  local count=0
  for linux_file in "$1"/*.s2p; do
    local name windows_file
    name=$(basename "$linux_file")
    windows_file="$2/$name"
    count=$((count + 1))
    if [ ! -f "$windows_file" ]; then
      fail "$windows_file was not written"
      continue
    fi
    head -c 8 "$windows_file" | grep -q '^! Date: ' || fail "$windows_file does not start with its date line"
    cmp -s <(tail -n +2 "$linux_file") <(tail -n +2 "$windows_file") || fail "$name differs between Linux and Windows"
  done
  [ "$count" -gt 0 ] || fail "no files in $1"
}
sweeps=("--sweep 1M 6G 401" "--sweep 10k 20G 1001")
for model in tests/data/cross-check/*.ini; do
  name=$(basename "$model" .ini)
  for i in "${!sweeps[@]}"; do
    mkdir -p "$work/linux/$name-$i" "$work/windows/$name-$i"
    # shellcheck disable=SC2086
    "$linux_s2p" "$model" ${sweeps[$i]} --ports 1,2,3,4 --out-dir "$work/linux/$name-$i" >/dev/null
    # shellcheck disable=SC2086
    wine "$build/bin/zemra-s2p.exe" "$model" ${sweeps[$i]} --ports 1,2,3,4 --out-dir "$work/windows/$name-$i" >/dev/null
    compare "$work/linux/$name-$i" "$work/windows/$name-$i"
  done
done

# Names outside ASCII: the model m€.ini, read from the current directory, written into out-Jürgen.
mkdir -p "$work/names/out-Jürgen"
cp tests/data/cross-check/topology5.ini "$work/names/m€.ini"
printf '1e6\r\n2.5G\r\n7.25G\r\n' >"$work/names/frequencies.txt"
mkdir -p "$work/linux/names"
"$linux_s2p" "$work/names/m€.ini" --freqs "$work/names/frequencies.txt" --ports 1,2,3,4 --out-dir "$work/linux/names" >/dev/null
(cd "$work/names" && wine "$OLDPWD/$build/bin/zemra-s2p.exe" 'm€.ini' --freqs frequencies.txt --ports 1,2,3,4 --out-dir 'out-Jürgen' >/dev/null)
compare "$work/linux/names" "$work/names/out-Jürgen"

# zemra-match: the same table on both platforms, apart from Windows' CR LF line ends.
matches=("--load 12.5-j30 --freq 900M --topology all"
  "--load 20+j15 --freq 1.2G --topology all --mode E12"
  "--load 180-j75 --freq 2.45G --topology all --mode E24")
mkdir -p "$work/match"
for i in "${!matches[@]}"; do
  linux_out="$work/match/linux-$i.txt" windows_out="$work/match/windows-$i.txt"
  # shellcheck disable=SC2086
  "$linux_match" ${matches[$i]} >"$linux_out" || fail "zemra-match ${matches[$i]}: failed on Linux"
  # shellcheck disable=SC2086
  wine "$build/bin/zemra-match.exe" ${matches[$i]} >"$windows_out" || fail "zemra-match ${matches[$i]}: failed on Windows"
  [ -s "$linux_out" ] || fail "zemra-match ${matches[$i]}: no output on Linux"
  cmp -s "$linux_out" <(tr -d '\r' <"$windows_out") ||
    fail "zemra-match ${matches[$i]}: the output differs between Linux and Windows ($linux_out, $windows_out)"
done

elapsed=$(($(date +%s) - started))
if [ "$failed" -ne 0 ]; then
  echo "windows-check: FAILED after ${elapsed} s" >&2
  exit 1
fi
echo "windows-check: passed in ${elapsed} s"
