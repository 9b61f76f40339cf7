#!/usr/bin/env bash
# Cross-builds everything for 64-bit Windows with MinGW-w64, the window included, and checks it under
# Wine: every test program (the widget tests on Qt's offscreen platform), zemra-apply and
# zemra-measure against the MinGW-built stand-in driver, zemra-s2p's and zemra-measure's files against
# the Linux build's, byte for byte apart from the date line, also in a folder and from a model file
# whose names are not ASCII, and zemra-match's table against the Linux build's. Builds the Linux programs it compares with when ./test.sh has not.
# Needs Qt for MinGW: ../shared/toolchains/qt6.4.2-mingw-w64-x86_64.tar.xz beside the repository
# (../shared/toolchains/build-qt6-mingw.sh makes it), or where ZEMRA_QT_MINGW_ARCHIVE names it for a
# checkout elsewhere, unpacked once per checksum into the build folder.
set -euo pipefail
# This Wine has no preloader to hold the fixed Windows areas of the address space free. With address
# randomisation its loader's heap starts anywhere in the gigabyte above the loader, and now and then
# it lies on 0x7ffe0000, where the shared user data belongs: the program dies before its first line,
# with "failed to map the shared user data" and nothing else. The whole check, and every Wine process
# it starts, runs with a fixed layout.
if [ -z "${ZEMRA_FIXED_LAYOUT:-}" ]; then
  export ZEMRA_FIXED_LAYOUT=1
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    exec setarch "$(uname -m)" -R bash "$0" "$@"
  fi
  echo "windows-check: this system does not let address randomisation be turned off for a program;" \
    "a Wine program may die at its start" >&2
fi
cd "$(dirname "$0")/.."
started=$(date +%s)

scripts/setup.sh
# fonts-wine: the fonts Wine brings along in place of Windows' own (MS Sans Serif, Tahoma ...), put
# into the prefix's Fonts folder below.
packages=(g++-mingw-w64-x86-64-posix wine64 wine fonts-wine xz-utils xvfb xdotool imagemagick nsis)
scripts/install-missing.sh "${packages[@]}"

build="build-windows"
linux_s2p=build/bin/zemra-s2p
linux_match=build/bin/zemra-match
linux_measure=build/bin/zemra-measure
mkdir -p "$build"

if [ ! -x "$linux_s2p" ] || [ ! -x "$linux_match" ] || [ ! -x "$linux_measure" ]; then
  [ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
  cmake --build build --target zemra-s2p zemra-match zemra-measure
fi

qt_archive=${ZEMRA_QT_MINGW_ARCHIVE:-../shared/toolchains/qt6.4.2-mingw-w64-x86_64.tar.xz}
if [ ! -f "$qt_archive" ]; then
  echo "windows-check: $qt_archive is missing; ../shared/toolchains/build-qt6-mingw.sh builds it" >&2
  exit 1
fi
qt_sum=$(sha256sum "$qt_archive" | cut -d' ' -f1)
if [ "$(cat "$build/qt6-mingw.sha256" 2>/dev/null)" != "$qt_sum" ]; then
  echo "Unpacking $qt_archive"
  rm -rf "$build/qt6-mingw"
  tar -C "$build" -xJf "$qt_archive"
  echo "$qt_sum" >"$build/qt6-mingw.sha256"
fi

# A Wine of our own, quiet, without the .NET and browser installers, in a Western locale, so the
# ANSI code page is 1252 and holds the names checked below.
export WINEPREFIX="$PWD/$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi
# Every Windows has MS Sans Serif, the window's font, and Tahoma, its dialog font, in its Fonts
# folder. This Wine does not read the fonts-wine copies where the package puts them: without them in
# the prefix, Qt's font list holds only the host's fonts, and the window falls back to the first of
# them, DejaVu Math TeX Gyre, a serif whose tall lines leave the 21-pixel line edits empty.
cp -u /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
# One wine server for the whole check, with the system's services, started here with no output
# attached. Otherwise the first test program starts them, and they keep CTest's pipes to that test
# open: the test that passed in milliseconds is killed at its time-out.
wineserver -k 2>/dev/null || true
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1
# Qt's offscreen platform, which the widget tests use, finds no fonts under Wine unless told where.
# Wine keeps the host's QT_ variables from Windows programs: the prefix's user environment holds it.
wine reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d 'Z:\usr\share\fonts\truetype\dejavu' /f >/dev/null 2>&1

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMRA_WERROR=ON \
  -DZEMRA_GUI=ON -DZEMRA_BUILD_BENCHMARKS=OFF \
  -DCMAKE_PREFIX_PATH="$PWD/$build/qt6-mingw" -DQT_HOST_PATH=/usr
cmake --build "$build"
# A test that fails fails the check: nothing is run again. Test programs that ended at once without
# output were seen in early runs of this check; not since, in some 2,800 starts, nor when provoked
# without the one server above (starts at the server's exit, two first starts at once, starts during
# a prefix update). Wine's own error messages stay on, so that a program Wine fails to start says why.
WINEDEBUG=-all,err+all ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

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

# zemra-measure reads a port of the simulated DUT through VexoNA.dll: the same file as Linux's, apart
# from the date line, and exit status 3 for a fault at the measurement.
mkdir -p "$work/measure"
printf '# MHz S RI R 50\r\n1 0.5 0.1\r\n3000 -0.2 0.3\r\n6000 0.1 -0.4\r\n' >"$work/measure/dut.s1p"
measure_options="Simulate=true, DriverSetup=Points:401; Start:1e6; Stop:6e9; Dut2:dut.s1p"
(cd "$work/measure" && "$OLDPWD/$linux_measure" --port 2 --out linux.s1p --options "$measure_options" >/dev/null 2>&1) ||
  fail "zemra-measure failed on Linux"
status=0
(cd "$work/measure" && wine "$OLDPWD/$build/bin/zemra-measure.exe" --port 2 --out windows.s1p \
  --options "$measure_options" >/dev/null 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "zemra-measure with the stand-in driver: exit status $status, expected 0"
cmp -s <(grep -v '^! Date: ' "$work/measure/linux.s1p") <(grep -v '^! Date: ' "$work/measure/windows.s1p") ||
  fail "zemra-measure's file differs between Linux and Windows"
status=0
wine "$build/bin/zemra-measure.exe" --port 1 --out "$work/measure/fault.s1p" \
  --options "Simulate=true, DriverSetup=Fail:Measurement@Channel1:Port1" >/dev/null 2>&1 || status=$?
[ "$status" -eq 3 ] || fail "zemra-measure with an injected fault: exit status $status, expected 3"

# Names outside ASCII: the model m€.ini, read from the current directory, written into out-Jürgen.
mkdir -p "$work/names/out-Jürgen"
cp tests/data/cross-check/topology5.ini "$work/names/m€.ini"
printf '1e6\r\n2.5G\r\n7.25G\r\n' >"$work/names/frequencies.txt"
mkdir -p "$work/linux/names"
"$linux_s2p" "$work/names/m€.ini" --freqs "$work/names/frequencies.txt" --ports 1,2,3,4 --out-dir "$work/linux/names" >/dev/null
(cd "$work/names" && wine "$OLDPWD/$build/bin/zemra-s2p.exe" 'm€.ini' --freqs frequencies.txt --ports 1,2,3,4 --out-dir 'out-Jürgen' >/dev/null)
compare "$work/linux/names" "$work/names/out-Jürgen"

# On a console the names come through its wide API. Under Wine a program started on a terminal has a
# console, which shows "out-Jürgen" in the terminal's UTF-8 only when the text reached it as wide text.
console=$(cd "$work/names" && script -qec "wine '$OLDPWD/$build/bin/zemra-s2p.exe' 'm€.ini' --sweep 1M 2M 3 \
  --ports 1 --out-dir 'out-Jürgen'" /dev/null | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g')
grep -q 'out-Jürgen' <<<"$console" || fail "zemra-s2p on a console: the name out-Jürgen came out as: $console"

# A file name the code page cannot hold is taken as it is, never replaced by a look-alike: "Łukasz"
# writes into "Łukasz", not into an existing "Lukasz".
look="$PWD/$work/look-alike"
mkdir -p "$look/Lukasz" "$look/Łukasz"
status=0
(cd "$look" && wine "$OLDPWD/$build/bin/zemra-s2p.exe" "$OLDPWD/tests/data/cross-check/topology5.ini" \
  --sweep 1M 2M 3 --ports 1 --out-dir 'Łukasz' >/dev/null 2>"$look/err.txt") || status=$?
[ "$status" -eq 0 ] || fail "zemra-s2p --out-dir Łukasz: exit status $status, expected 0: $(cat "$look/err.txt")"
[ -z "$(ls -A "$look/Lukasz")" ] || fail "zemra-s2p --out-dir Łukasz wrote into Lukasz"
[ -n "$(ls -A "$look/Łukasz")" ] || fail "zemra-s2p --out-dir Łukasz wrote nothing into Łukasz"

# A model file whose name no one code page holds (Polish and Cyrillic) is saved into by zemra-match
# --write and read by zemra-s2p, whose files match the Linux build's.
cp tests/data/cross-check/topology5.ini "$look/Łódź-Модель.ini"
cp tests/data/cross-check/topology5.ini "$look/linux.ini"
match_write=(--load 20+j15 --freq 1.2G --topology 1 --port 2)
(cd "$look" && wine "$OLDPWD/$build/bin/zemra-match.exe" "${match_write[@]}" --write 'Łódź-Модель' \
  >/dev/null 2>"$look/err.txt") || fail "zemra-match --write Łódź-Модель: $(cat "$look/err.txt")"
"$linux_match" "${match_write[@]}" --write "$look/linux.ini" >/dev/null
cmp -s "$look/Łódź-Модель.ini" "$look/linux.ini" || fail "zemra-match --write Łódź-Модель differs from the Linux build's"
mkdir -p "$look/Вывод" "$look/linux-out"
(cd "$look" && wine "$OLDPWD/$build/bin/zemra-s2p.exe" 'Łódź-Модель' --sweep 1M 2G 5 --ports 1,2 --out-dir 'Вывод' \
  >/dev/null 2>"$look/err.txt") || fail "zemra-s2p Łódź-Модель: $(cat "$look/err.txt")"
"$linux_s2p" "$look/linux.ini" --sweep 1M 2G 5 --ports 1,2 --out-dir "$look/linux-out" >/dev/null
compare "$look/linux-out" "$look/Вывод"
# The paths it prints reach a console whole, through its wide API, though the code page lacks them.
console=$(cd "$look" && script -qec "wine '$OLDPWD/$build/bin/zemra-s2p.exe' 'Łódź-Модель' --sweep 1M 2M 3 \
  --ports 1 --out-dir 'Вывод'" /dev/null | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g')
grep -q 'Вывод' <<<"$console" || fail "zemra-s2p on a console: the folder Вывод came out as: $console"

# The driver found through the IVI shared components' root folder in the registry, given as
# REG_EXPAND_SZ, by a zemra-apply without the stand-in beside it.
lone="$work/lone"
ivi_root="$WINEPREFIX/drive_c/IVI Root"
mkdir -p "$lone" "$ivi_root/Bin"
cp "$build/bin/zemra-apply.exe" "$build"/bin/lib*.dll "$lone/"
cp "$build/bin/VexoNA.dll" "$ivi_root/Bin/"
wine reg add 'HKLM\SOFTWARE\IVI Foundation\IVI' /v IviStandardRootDir64 /t REG_EXPAND_SZ \
  /d '%SystemDrive%\IVI Root' /f >/dev/null 2>&1
status=0
wine "$lone/zemra-apply.exe" examples/matching.ini --options "Simulate=true" >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "zemra-apply with the driver in the registry's IVI folder: exit status $status, expected 0"
wine reg delete 'HKLM\SOFTWARE\IVI Foundation\IVI' /v IviStandardRootDir64 /f >/dev/null 2>&1
rm -rf "$ivi_root"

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

# The real window on a virtual screen with Qt's windows platform, from a copy of the build's
# programs beside the stand-in: Connect, Apply, close. The Touchstone files and the settings file are
# written into the program's folder, which is writable; the screenshot is kept for looking at.
Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
app="$work/window"
mkdir -p "$app"
cp -r "$build"/bin/*.dll "$build"/bin/zemra-pxi.exe "$build"/bin/platforms "$build"/bin/styles \
  "$build"/bin/imageformats "$build"/bin/iconengines "$app/"
rm "$app/platforms/qoffscreen.dll"
# Finds a shown top-level window whose title starts with $1, waiting up to a minute.
find_window() {
  timeout 60 xdotool search --sync --onlyvisible --name "^$1" 2>/dev/null | head -1
}
# Waits up to a minute for the process $1 to end.
wait_for() {
  for _ in $(seq 120); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.5
  done
  return 1
}
# Clicks at x y in window $1.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 1
}
(cd "$app" && QT_QPA_PLATFORM=windows wine ./zemra-pxi.exe >/dev/null 2>&1) &
window_run=$!
window=$(find_window "Zemra PXI") || true
if [ -z "$window" ]; then
  fail "the window did not show under Wine"
else
  sleep 3
  click "$window" 435 185 # Connect
  click "$window" 417 663 # Apply
  sleep 2
  import -window root "$work/window.png"
  xdotool key --window "$window" alt+F4
fi
wait_for "$window_run" || fail "the window did not close"
for file in Zemra_PXI.ini Prefix_Port1.s2p Prefix_Port2.s2p; do
  [ -s "$app/$file" ] || fail "the window did not write $file"
done

# The installer, as users get it: silent per-machine install into "Program Files\Zemra PXI", the
# installed zemra-s2p's files as Linux's, the installed window found by its title, then a silent
# uninstall that removes the program folder and keeps the settings in the user's folder.
(cd "$build" && cpack -G NSIS >/dev/null)
installer=$(ls "$build"/zemra-pxi-*-setup-x64.exe)
installed="$WINEPREFIX/drive_c/Program Files/Zemra PXI"
user_settings="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Zemra PXI"
rm -rf "$installed"
wine "$installer" /S
if [ ! -f "$installed/zemra-pxi.exe" ]; then
  fail "the installer put no zemra-pxi.exe into $installed"
else
  [ -z "$(find "$installed" -iname '*vexona*')" ] || fail "the installation holds the stand-in driver"
  [ -f "$installed/platforms/qwindows.dll" ] || fail "the installation lacks Qt's windows platform"
  [ -f "$installed/zemra-measure.exe" ] || fail "the installation lacks zemra-measure.exe"
  [ ! -f "$installed/platforms/qoffscreen.dll" ] || fail "the installation holds the offscreen platform"
  ls "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zemra PXI/"*.lnk >/dev/null 2>&1 ||
    fail "the installer made no Start-menu entry"
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zemra PXI' /v UninstallString \
    >/dev/null 2>&1 || fail "the installer left no entry in the list of programs"
  mkdir -p "$work/installed"
  wine "$installed/zemra-s2p.exe" tests/data/cross-check/topology5.ini --sweep 1M 6G 401 --ports 1,2,3,4 \
    --out-dir "$work/installed" >/dev/null
  compare "$work/linux/topology5-0" "$work/installed"
  (cd "$installed" && QT_QPA_PLATFORM=windows wine ./zemra-pxi.exe >/dev/null 2>&1) &
  installed_run=$!
  window=$(find_window "Zemra PXI") || true
  if [ -z "$window" ]; then
    fail "the installed window did not show"
  else
    xdotool key --window "$window" alt+F4
  fi
  wait_for "$installed_run" || fail "the installed window did not close"
  mkdir -p "$user_settings"
  echo "[kept]" >"$user_settings/Zemra_PXI.ini"
  wine "$installed/Uninstall.exe" /S
  # The uninstaller goes on from a copy of itself and returns at once.
  for _ in $(seq 120); do [ -e "$installed" ] || break; sleep 0.5; done
  [ ! -e "$installed" ] || fail "the uninstaller left $installed: $(ls -A "$installed")"
  [ -f "$user_settings/Zemra_PXI.ini" ] || fail "the uninstaller removed the settings in the user's folder"
  rm -rf "$user_settings"
fi

# A folder of the user's choosing, with spaces, through /D=, which NSIS takes only unquoted and last:
# given through cmd, as a user would type it.
chosen_windows='C:\Mess Platz\Zemra PXI 2'
chosen="$WINEPREFIX/drive_c/Mess Platz/Zemra PXI 2"
rm -rf "$WINEPREFIX/drive_c/Mess Platz"
wine cmd /c "$(winepath -w "$installer" 2>/dev/null) /S /D=$chosen_windows" </dev/null >/dev/null 2>&1 || true
# cmd does not wait for a windowed program: wait for the installer to end.
for _ in $(seq 240); do pgrep -f "$(basename "$installer")" >/dev/null || break; sleep 0.5; done
if [ ! -f "$chosen/zemra-s2p.exe" ]; then
  fail "the installer with /D= put no zemra-s2p.exe into $chosen"
else
  [ ! -e "$installed" ] || fail "the installer with /D= installed into $installed as well"
  mkdir -p "$work/chosen"
  wine "$chosen/zemra-s2p.exe" tests/data/cross-check/topology5.ini --sweep 1M 6G 401 --ports 1,2,3,4 \
    --out-dir "$work/chosen" >/dev/null
  compare "$work/linux/topology5-0" "$work/chosen"
  wine "$chosen/Uninstall.exe" /S
  for _ in $(seq 120); do [ -e "$chosen" ] || break; sleep 0.5; done
  [ ! -e "$chosen" ] || fail "the uninstaller left $chosen: $(ls -A "$chosen")"
fi
rm -rf "$WINEPREFIX/drive_c/Mess Platz"

elapsed=$(($(date +%s) - started))
if [ "$failed" -ne 0 ]; then
  echo "windows-check: FAILED after ${elapsed} s" >&2
  exit 1
fi
echo "windows-check: passed in ${elapsed} s"
