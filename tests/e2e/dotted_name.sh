#!/usr/bin/env bash
# dotted_name.sh STUB PACKER: software named "My..App" (".." inside one name, no path segment)
# installs unattended, registers with its uninstaller and entry, and uninstalls again.
set -u
here=$(cd "$(dirname "$0")" && pwd)
stub=$1 packer=$2
. "$here/../../scripts/wine-env.sh"
gbsetup_wine_ready
run() { "$here/../../scripts/wine-run.sh" "$@" >>"$work/wine.log" 2>&1; }
work=$(mktemp -d /tmp/gbsetup-dotted.XXXXXX)
drive_c=$WINEPREFIX/drive_c
target_name="dotted-$$"
software=$drive_c/$target_name/My..App
entry_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\My..App'
trap 'rm -rf "$work" "${drive_c:?}/$target_name" "$drive_c/$target_name-setup.exe"; "$WINE64" reg delete "$entry_key" /reg:64 /f >/dev/null 2>&1' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
registered() { "$WINE64" reg query "$entry_key" /reg:64 >/dev/null 2>&1; }

mkdir -p "$work/project/payload"
printf 'MZ not run' > "$work/project/payload/app.exe"
printf 'l' > "$work/project/licence.txt"
printf 'i' > "$work/project/install.txt"
cat > "$work/project/gbsetup.toml" <<'TOML'
name = "My..App"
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
cp "$work/setup.exe" "$drive_c/$target_name-setup.exe"
"$WINE64" reg delete "$entry_key" /reg:64 /f >/dev/null 2>&1

run "$drive_c/$target_name-setup.exe" /S "/D=C:\\$target_name"
rc=$?
[ $rc -eq 0 ] || fail "install: exit $rc, expected 0"
[ -f "$software/app.exe" ] || fail "install: no $software/app.exe"
[ -f "$software/uninstall.exe" ] || fail "install: no uninstaller"
registered || fail "install: no uninstall entry"
[ -z "$(find "$drive_c/$target_name" -name '*.zip')" ] || fail "install: the temporary archive is left"
if [ -f "$software/uninstall.exe" ]; then
  run "$software/uninstall.exe" /S
  rc=$?
  [ $rc -eq 0 ] || fail "uninstall: exit $rc, expected 0"
  [ ! -e "$software/app.exe" ] || fail "uninstall: app.exe is left"
  registered && fail "uninstall: the entry is left"
fi

[ $failures -eq 0 ] || { echo "Wine's output:"; tail -20 "$work/wine.log"; }
echo "software named My..App: $failures failures"
exit $((failures > 0))
