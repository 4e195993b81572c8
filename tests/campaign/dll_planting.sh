#!/usr/bin/env bash
# dll_planting.sh STUB: starts STUB (the 32-bit installer) from a folder that also holds planted
# version.dll, uxtheme.dll, dwmapi.dll, comctl32.dll and cryptbase.dll, each of which leaves a
# marker when loaded. Wine is told to prefer DLLs found beside a program for these names, as
# Windows does for DLLs outside KnownDLLs, except version.dll: Wine's own user32 imports it, so
# forcing it would load a planted copy into every program before its first instruction (on
# Windows user32 imports no version.dll; the installer's own imports are checked by
# stub_imports.sh). The control, a program without the search restriction run from the same
# folder under the same set-up, must load every forced DLL; the installer, shown up to its
# install page, must load none of the five.
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
stub=$1
. "$repo/scripts/wine-env.sh"
gbsetup_wine_ready || exit 1
work=$(mktemp -d /tmp/gbsetup-planting.XXXXXX)
trap 'rm -rf "$work"' EXIT
planted="version uxtheme dwmapi comctl32 cryptbase"
forced="uxtheme dwmapi comctl32 cryptbase"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$(echo $forced | tr ' ' ',')=n,b"
folder=$work/downloads
mkdir "$folder"
for dll in $planted; do
  i686-w64-mingw32-g++-posix -shared -Os -static "$here/planted_dll.cpp" -o "$folder/$dll.dll" || exit 1
done
i686-w64-mingw32-g++-posix -Os -static "$here/planting_control.cpp" -o "$folder/planting_control.exe" || exit 1
printf 'PK\003\004 archive' >"$work/archive.bin"
python3 "$repo/tests/e2e/make_installer.py" "$stub" "$folder/gbsetup-planting.exe" --archive "$work/archive.bin" \
  --field softwareName=gbsetupplanting >/dev/null
# Not through wine-run.sh, which would put back the default DLL overrides.
run_wine() { if objdump -f "$1" | grep -q pei-i386; then "$WINE32" "$@"; else "$WINE64" "$@"; fi; }
markers() { ls "$folder" | sed -n 's/\.dll\.loaded$//p' | tr '\n' ' '; }

# Control: the same folder, the same Wine set-up, no restriction: every planted DLL loads.
run_wine "$folder/planting_control.exe" $(for d in $planted; do echo $d.dll; done) \
  >"$work/control.log" 2>&1
control_loaded=$(markers)
rm -f "$folder"/*.loaded
echo "control (no restriction) loaded: ${control_loaded:-none}"

# The installer: wait for its window, go to the install page (which shows the progress bar), close.
( run_wine "$folder/gbsetup-planting.exe" >"$work/stub.log" 2>&1; echo $? >"$work/rc" ) &
window=
for _ in $(seq 600); do  # a 32-bit start under emulation takes a minute or more
  window=$(xdotool search --onlyvisible --class gbsetup-planting.exe 2>/dev/null | head -1)
  [ -n "$window" ] && break
  [ -f "$work/rc" ] && break
  sleep 0.5
done
if [ -n "$window" ]; then
  sleep 2
  xdotool mousemove --window "$window" 363 331 click 1  # 接 受
  sleep 5
  xdotool windowfocus "$window" 2>/dev/null; xdotool key --window "$window" Escape 2>/dev/null
  for _ in $(seq 240); do [ -f "$work/rc" ] && break; sleep 0.5; done
fi
stub_loaded=$(markers)
echo "installer loaded: ${stub_loaded:-none}"
count=$(echo $stub_loaded | wc -w)
echo "planted DLLs: $(echo $planted | wc -w) planted, control loaded $(echo $control_loaded | wc -w) of the" \
  "$(echo $forced | wc -w) forced, installer loaded $count"
status=0
[ -n "$window" ] || { echo "FAIL: the installer showed no window"; cat "$work/stub.log"; status=1; }
[ "$(echo $control_loaded | wc -w)" -eq "$(echo $forced | wc -w)" ] ||
  { echo "FAIL: the control did not load every planted DLL, so the set-up proves nothing"; cat "$work/control.log"; status=1; }
[ "$count" -eq 0 ] || status=1
exit $status
