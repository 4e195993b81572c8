#!/usr/bin/env bash
# folder_names.sh STUB PACKER: names that once kept an installation from working, installed
# unattended, registered and uninstalled as a user would:
# - software named "My..App" (".." inside one name, no path segment);
# - on a system whose ANSI code page is 1252, the folders C:\...\Café\Foo (two new levels,
#   though E9 5C, "é\", would be one character in GBK) and C:\...\Café, whose path ends in "é\".
set -u
stub=$1 packer=$2
. "$(dirname "$0")/lib.sh"
e2e_begin names
e2e_wine
if objdump -f "$stub" 2>/dev/null | grep -q 'pei-i386'; then runner=$WINE32; else runner=$WINE64; fi
root="names-$$"
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
at_exit 'rm -rf "${drive_c:?}/$root"; for n in "My..App" CodePageTool; do
  "$WINE64" reg delete "$uninstall_key\\$n" /reg:64 /f >/dev/null 2>&1; done'
mkdir -p "$drive_c/$root"
# run LOCALE PROGRAM ARGS...: Wine gives its programs the ANSI code page of the locale
# (zh_CN.UTF-8: 936, C.UTF-8: 1252).
run() { local locale=$1; shift; LC_ALL=$locale "$runner" "$@" </dev/null >>"$work/wine.log" 2>&1; }

# pack NAME: C:\<root>\<NAME>-setup.exe, with an uninstaller and the unattended install.
pack() {
  local project=$work/$1
  mkdir -p "$project/payload"
  printf 'MZ not run' > "$project/payload/app.exe"
  printf 'l' > "$project/licence.txt"
  printf 'i' > "$project/install.txt"
  cat > "$project/gbsetup.toml" <<TOML
name = "$1"
licence_title = "Licence"
licence_text_file = "licence.txt"
install_title = "Install"
install_text_file = "install.txt"
source = "payload"
uninstaller = true
unattended = true
TOML
  "$packer" pack --config "$project/gbsetup.toml" --stub "$stub" --out "$drive_c/$root/$1-setup.exe" \
    >"$work/pack.log" 2>&1 || { cat "$work/pack.log"; fail "pack $1"; }
}

# install_and_uninstall LOCALE NAME FOLDER: FOLDER below C:\<root>, with "\" separators.
install_and_uninstall() {
  local locale=$1 name=$2 folder=$3
  local what="$name into C:\\$root\\$folder" software=$drive_c/$root/${folder//\\//}/$name
  run "$locale" "$drive_c/$root/$name-setup.exe" /S "/D=C:\\$root\\$folder"
  local rc=$?
  [ $rc -eq 0 ] || { fail "install $what: exit $rc, expected 0"; return; }
  [ -f "$software/app.exe" ] || fail "install $what: no $software/app.exe"
  [ -f "$software/uninstall.exe" ] || { fail "install $what: no uninstaller, the registration failed"; return; }
  "$WINE64" reg query "$uninstall_key\\$name" /reg:64 >/dev/null 2>&1 || fail "install $what: no uninstall entry"
  # Nothing landed beside the folder: no archive left, no software folder glued to its name.
  local stray; stray=$(find "$drive_c/$root" \( -name '*.zip' -o -name "?*$name" \) | head -3)
  [ -z "$stray" ] || fail "install $what wrote outside its folder: $stray"
  run "$locale" "$software/uninstall.exe" /S
  rc=$?
  [ $rc -eq 0 ] || fail "uninstall $what: exit $rc, expected 0"
  [ ! -e "$software/app.exe" ] || fail "uninstall $what left app.exe"
}

pack "My..App"
pack CodePageTool
install_and_uninstall zh_CN.UTF-8 "My..App" dotted
install_and_uninstall C.UTF-8 CodePageTool 'Café\Foo'
install_and_uninstall C.UTF-8 CodePageTool 'Café'

e2e_end "installs under names that once failed" "$work/wine.log"
