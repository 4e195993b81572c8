#!/usr/bin/env bash
# damaged_wine_sample.sh STUB HELPER-DIR DAMAGER COUNT: damages a sound installer made from
# STUB with DAMAGER (tests/campaign/damaged_installers.cpp), runs COUNT of the damaged installers
# under Wine, and checks that each shows the incomplete-installer box with its own computed digest, ends with 0,
# and writes nothing: its folder keeps only the sample files and no extracted member or
# temporary archive appears in the Wine drive.
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
stub=$1 helpers=$2 damager=$3 count=$4
. "$repo/scripts/wine-env.sh"
gbsetup_wine_ready || exit 1
work=$(mktemp -d /tmp/gbsetup-damaged.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sample"

python3 - "$work/app.zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("gbsetup-damaged-member.txt", "must never be extracted " * 1000)
EOF
python3 "$here/../e2e/make_installer.py" "$stub" "$work/setup.exe" --archive "$work/app.zip" \
  --field softwareName=示例 >/dev/null
# 25 damaged installers for each one run, so the sample spreads over every kind of damage.
"$damager" "$work/setup.exe" $((count * 25)) 11 "$work/sample" 25 >"$work/damager.log" || { cat "$work/damager.log"; exit 1; }

# Started directly, so that the process id is the installer's own and it can be ended.
run_wine() { if objdump -f "$1" | grep -q pei-i386; then "$WINE32" "$@"; else "$WINE64" "$@"; fi; }
title=$(printf '安装程序已经损坏' | iconv -f UTF-8 -t GBK)
sentence=$(printf '安装程序不完整！无法安装，请重新下载！' | iconv -f UTF-8 -t GBK)
tried=0 refused=0 failures=0
for installer in "$work"/sample/*.exe; do
  name=$(basename "$installer")
  box="$work/${name%.exe}.box"
  { printf 'title %s\ntext %s\r\n%s\r\n%s\nbutton 1\n' "$title" "$name" "$(cat "${installer%.exe}.digest")" "$sentence"; } \
    >"$work/expected"
  run_wine "$installer" >"$work/stub.log" 2>&1 &
  stub_pid=$!
  "$repo/scripts/wine-run.sh" "$helpers/msgbox_reader.exe" 'Z:'"${box//\//\\}" 600 >"$work/reader.log" 2>&1
  reader_rc=$?
  [ $reader_rc -eq 0 ] || kill "$stub_pid" 2>/dev/null
  wait $stub_pid
  stub_rc=$?
  tried=$((tried + 1))
  if [ $reader_rc -eq 0 ] && [ $stub_rc -eq 0 ] && cmp -s "$box" "$work/expected"; then
    refused=$((refused + 1))
  else
    failures=$((failures + 1))
    echo "FAIL: $name: reader exit $reader_rc, installer exit $stub_rc"
    [ -f "$box" ] && iconv -f GBK -t UTF-8 "$box" | cat -A
  fi
done

# What a damaged installer must never leave behind.
leftovers=$(find "$work/sample" "$WINEPREFIX/drive_c" \( -name 'gbsetup-damaged-member.txt' -o -name '*.zip' \) \
  -newer "$work/setup.exe" 2>/dev/null | wc -l)
strays=$(find "$work/sample" -type f ! -name '*.exe' ! -name '*.digest' | wc -l)
echo "damaged installers under Wine: $tried tried, $refused refused with the incomplete-installer box and exit code 0," \
  "files extracted or left behind: $((leftovers + strays))"
[ $failures -eq 0 ] && [ $((leftovers + strays)) -eq 0 ] && [ $tried -eq "$count" ]
