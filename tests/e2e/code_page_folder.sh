#!/usr/bin/env bash
# code_page_folder.sh STUB PACKER: on a system whose ANSI code page is 1252, an unattended
# install into C:\...\Café\Foo (a new folder under a new one) walks the folders level by level,
# though E9 5C ("é\") would be one character in GBK, registers, and its uninstaller removes
# it; so does an install into ...\Café itself, whose folder ends in "é\".
set -u
here=$(cd "$(dirname "$0")" && pwd)
stub=$1 packer=$2
. "$here/../../scripts/wine-env.sh"
gbsetup_wine_ready
if objdump -f "$stub" 2>/dev/null | grep -q 'pei-i386'; then runner=$WINE32; else runner=$WINE64; fi
# C.UTF-8 instead of zh_CN.UTF-8: Wine then gives its programs the ANSI code page 1252.
run() { LC_ALL=C.UTF-8 "$runner" "$@" </dev/null >>"$work/wine.log" 2>&1; }
work=$(mktemp -d /tmp/gbsetup-codepage.XXXXXX)
drive_c=$WINEPREFIX/drive_c
games="Jeux-$$"
entry_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\CodePageTool'
trap 'rm -rf "$work" "${drive_c:?}/$games" "$drive_c/$games-setup.exe"; "$WINE64" reg delete "$entry_key" /reg:64 /f >/dev/null 2>&1' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/project/payload"
printf 'MZ not run' > "$work/project/payload/tool.exe"
printf 'l' > "$work/project/licence.txt"
printf 'i' > "$work/project/install.txt"
cat > "$work/project/gbsetup.toml" <<'TOML'
name = "CodePageTool"
licence_title = "Licence"
licence_text_file = "licence.txt"
install_title = "Install"
install_text_file = "install.txt"
source = "payload"
uninstaller = true
unattended = true
TOML
"$packer" pack --config "$work/project/gbsetup.toml" --stub "$stub" --out "$work/setup.exe" >"$work/pack.log" 2>&1 \
  || { cat "$work/pack.log"; echo "FAIL: pack"; exit 1; }
cp "$work/setup.exe" "$drive_c/$games-setup.exe"

for folder in 'Café\Foo' 'Café'; do
  unix=$drive_c/$games/${folder//\\//}/CodePageTool
  run "$drive_c/$games-setup.exe" /S "/D=C:\\$games\\$folder"
  rc=$?
  if [ $rc -ne 0 ]; then
    fail "install into C:\\$games\\$folder: exit $rc, expected 0"
  else
    [ -f "$unix/tool.exe" ] || fail "install into C:\\$games\\$folder: no $unix/tool.exe"
    [ -f "$unix/uninstall.exe" ] || fail "install into C:\\$games\\$folder: no uninstaller, the registration failed"
    if [ -f "$unix/uninstall.exe" ]; then
      run "$unix/uninstall.exe" /S
      rc=$?
      [ $rc -eq 0 ] || fail "uninstall from C:\\$games\\$folder: exit $rc, expected 0"
      [ ! -e "$unix/tool.exe" ] || fail "uninstall from C:\\$games\\$folder left tool.exe"
    fi
  fi
  # Nothing landed beside the folder: no archive, no software folder one level up.
  stray=$(find "$drive_c/$games" -name '*.zip' -o -name 'Caf*CodePageTool*' | head -3)
  [ -z "$stray" ] || fail "install into C:\\$games\\$folder wrote outside it: $stray"
done

[ $failures -eq 0 ] || { echo "Wine's output:"; tail -20 "$work/wine.log"; }
echo "installs into folders of code page 1252: $failures failures"
exit $((failures > 0))
