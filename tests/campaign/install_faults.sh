#!/usr/bin/env bash
# install_faults.sh STUB HELPER-DIR PREFIX: faults injected into real installations under Wine,
# each with a control run that shows the fault bites. PREFIX is a Wine prefix for this run
# alone (made on first use): its "C:\Program Files (x86)", the folder the installer proposes,
# becomes a small volume of its own for each case. The window is driven with xdotool and its
# log read with installer_window.exe. Faults: the target folder removed after it was proposed, a
# read-only volume, a full volume (for the temporary archive, and for the extracted files), a
# member's file held open by another process, the window closed during the install pause, and
# hard links to another file left under the temporary archive's and a member's names.
# Each must end with exit code 0, the log lines the install sequence gives for that failure,
# the files it leaves, and nothing written outside the target folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
stub=$1 helpers=$2
export GBSETUP_WINEPREFIX=$3
. "$repo/scripts/wine-env.sh"
gbsetup_wine_ready || exit 1
work=$(mktemp -d /tmp/gbsetup-faults.XXXXXX)
target="$WINEPREFIX/drive_c/Program Files (x86)"
holder_pid=
cleanup() {
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  mountpoint -q "$target" && umount "$target"
  [ -d "$target.aside" ] && mv "$target.aside" "$target"
  rm -rf "$work"
  /usr/lib/wine/wineserver -k  # this run's own prefix: its server and whatever is left in it
}
trap cleanup EXIT
name=gbsetupfault
desktop="$WINEPREFIX/drive_c/users/$(id -un)/Desktop"
x86_64-w64-mingw32-g++-posix -std=c++17 -Os -static "$here/installer_window.cpp" -o "$work/installer_window.exe" || exit 1
winpath() { printf 'Z:%s' "${1//\//\\}"; }
gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }

# The archive: a folder member, a small file and a 400 KB file that does not compress.
python3 - "$work/app.zip" <<'EOF'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("readme.txt", "new readme\r\n")
    z.writestr("bin/", b"")
    z.writestr(zipfile.ZipInfo("bin/tool.dat"), os.urandom(400 * 1024))
EOF

failures=0 injected=0 survived=0 controls=0 case=setup case_failed=0
fail() { echo "FAIL: $case: $*"; failures=$((failures + 1)); case_failed=1; }

# Lines of the log, without the empty line after each.
log_lines() { iconv -f GBK -t UTF-8 "$1" | tr -d '\r' | sed '/^$/d'; }
prepare="正在准备安装。。。"
hints=$'可能没有相应系统权限！\n请尝试 [以管理员身份运行] 安装：\n点击 [取消] 退出本次安装。'
write_failed="$prepare"$'\n正在提取文件失败！\n'"$hints"
extract_failed="$prepare"$'\n正在提取文件。。。\n正在解压文件。。。\n正在解压文件失败！错误代码：0\n'"$hints"

# start_case CASE VOLUME-SIZE: the target folder becomes an empty volume of that size; an
# installer named for the case is started and its licence accepted.
start_case() {
  case=$1 case_failed=0
  mount -t tmpfs -o "size=$2" tmpfs "$target" || { fail "no volume mounted"; return 1; }
  installer="$work/gbsetup-fault-$case.exe"
  python3 "$repo/tests/e2e/make_installer.py" "$stub" "$installer" --archive "$work/app.zip" \
    --field softwareName=$name >/dev/null
  touch "$work/stamp-$case"
  sleep 1  # so that every later write is newer than the stamp
  ( "$repo/scripts/wine-run.sh" "$installer" >"$work/$case.run.log" 2>&1; echo $? >"$work/$case.rc" ) &
  window=
  for _ in $(seq 120); do
    window=$(xdotool search --onlyvisible --class "gbsetup-fault-$case.exe" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.5
  done
  [ -n "$window" ] || { fail "no window appeared"; return 1; }
  sleep 1
  # Never install anywhere but the test volume.
  "$repo/scripts/wine-run.sh" "$work/installer_window.exe" "gbsetup-fault-$case.exe" path "$(winpath "$work/$case.path")" \
    >/dev/null 2>&1
  if [ "$(cat "$work/$case.path" 2>/dev/null)" != 'C:\Program Files (x86)' ]; then
    fail "proposed folder '$(cat "$work/$case.path" 2>/dev/null)'"
    close_window
    wait_for_end
    return 1
  fi
  xdotool mousemove --window "$window" 363 331 click 1  # 接 受
  sleep 1
}

end_case() {  # end_case fault|control
  [ -n "$holder_pid" ] && { kill "$holder_pid" 2>/dev/null; wait "$holder_pid" 2>/dev/null; holder_pid=; }
  [ -f "$work/$case.rc" ] || { close_window; wait_for_end; }
  mountpoint -q "$target" && { umount "$target" || fail "volume still busy"; }
  [ -d "$target.aside" ] && mv "$target.aside" "$target"
  if [ "$1" = fault ]; then injected=$((injected + 1)); [ $case_failed -eq 0 ] && survived=$((survived + 1)); fi
  if [ "$1" = control ] && [ $case_failed -eq 0 ]; then controls=$((controls + 1)); fi
  [ $case_failed -eq 0 ] && echo "ok   $1 $case" || echo "FAIL $1 $case"
}

click_install() { xdotool mousemove --window "$window" 363 331 click 1; }
# The close box's request; and the cancel button, "取 消" on the install page.
close_window() { "$repo/scripts/wine-run.sh" "$work/installer_window.exe" "gbsetup-fault-$case.exe" close >/dev/null 2>&1; }
click_cancel() { xdotool mousemove --window "$window" 467 331 click 1; }

wait_for_end() {
  for _ in $(seq "${1:-60}"); do [ -f "$work/$case.rc" ] && return 0; sleep 0.5; done
  return 1
}

# finish_failed_case EXPECTED-LOG: waits for the last hint line, checks the log, closes the window.
finish_failed_case() {
  local log="$work/$case.log"
  for _ in $(seq 60); do
    "$repo/scripts/wine-run.sh" "$work/installer_window.exe" "gbsetup-fault-$case.exe" log "$(winpath "$log")" >/dev/null 2>&1
    log_lines "$log" 2>/dev/null | grep -q '点击 \[取消\]' && break
    [ -f "$work/$case.rc" ] && break
    sleep 0.5
  done
  [ -f "$work/$case.rc" ] && fail "the installer ended by itself (exit $(cat "$work/$case.rc"))"
  [ "$(log_lines "$log")" = "$1" ] || { fail "log differs"; echo "--- got:"; log_lines "$log"; echo "--- expected:"; echo "$1"; }
  click_cancel
  wait_for_end || fail "the installer did not end on the cancel button"
  check_end
}

check_end() {
  [ "$(cat "$work/$case.rc" 2>/dev/null)" = 0 ] || fail "exit code $(cat "$work/$case.rc" 2>/dev/null)"
  # Anything new in the Wine drive (but Wine's own folder) or in the work folder, or a
  # shortcut on the desktop, was written outside the target folder.
  local outside
  outside=$(find "$WINEPREFIX/drive_c" "$work" ! -type d -newer "$work/stamp-$case" ! -path "$target/*" \
    ! -path "$WINEPREFIX/drive_c/windows/*" ! -path "$work/$case.*" 2>/dev/null;
    find "$desktop" -maxdepth 1 -name '*.lnk' -newer "$work/stamp-$case" 2>/dev/null)
  [ -z "$outside" ] || fail "written outside the target folder: $outside"
}

# expect_target LISTING: the target folder's files as "path size" lines, sorted.
expect_target() {
  local got
  got=$(cd "$target" 2>/dev/null && find . -type f ! -name '*.held' -printf '%P %s\n' | sort)
  [ "$got" = "$1" ] || { fail "target folder differs"; echo "--- got:"; echo "$got"; echo "--- expected:"; echo "$1"; }
}

installed=$'bin/tool.dat 409600\nreadme.txt 12'

# Control: an older readme.txt in the target; the installation succeeds, replaces it, deletes
# the temporary archive and ends by itself, after making its desktop shortcut.
start_case control 4m && {
  printf 'old' >"$target/readme.txt"
  click_install
  wait_for_end 120 || fail "a sound installation did not end"
  find "$desktop" -maxdepth 1 -name "$name.lnk" -newer "$work/stamp-$case" -delete 2>/dev/null
  check_end
  expect_target "$installed"
}
end_case control

# Fault: the proposed target folder disappears before the install click.
start_case missing 4m && {
  umount "$target" && mv "$target" "$target.aside"
  click_install
  finish_failed_case "$write_failed"
  [ -e "$target" ] && fail "the missing target folder was created"
}
end_case fault

# Control for the read-only volume: a test file can be written before it turns read-only.
start_case readonly 4m && {
  touch "$target/probe" && rm "$target/probe" || fail "the volume is not writable at first"
  mount -o remount,ro "$target"
  touch "$target/probe" 2>/dev/null && fail "the volume is still writable"
  click_install
  finish_failed_case "$write_failed"
  expect_target ""
}
end_case fault

# Fault: a volume too small for the temporary archive (the 4 MB control above holds it all).
# The partly written archive stays.
start_case full-archive 256k && {
  click_install
  finish_failed_case "$write_failed"
  written=$(find "$target" -name "${name}*.zip" -printf '%s\n')
  [ -n "$written" ] && [ "$written" -lt "$(stat -c %s "$work/app.zip")" ] ||
    fail "no partly written temporary archive (size '${written}')"
}
end_case fault

# Fault: room for the temporary archive but not for the extracted files. The archive is deleted.
start_case full-extract 600k && {
  click_install
  finish_failed_case "$extract_failed"
  find "$target" -name '*.zip' | grep -q . && fail "the temporary archive was not deleted"
  [ -f "$target/readme.txt" ] || fail "the members before the failure are gone"
  [ "$(stat -c %s "$target/bin/tool.dat" 2>/dev/null || echo 409600)" -lt 409600 ] || fail "tool.dat is not partial"
}
end_case fault

# Fault: readme.txt held open without sharing by another process (the control replaced it).
start_case held 4m && {
  printf 'old' >"$target/readme.txt"
  "$WINE64" "$helpers/file_holder.exe" 'C:\Program Files (x86)\readme.txt' >/dev/null 2>&1 &
  holder_pid=$!
  for _ in $(seq 40); do [ -f "$target/readme.txt.held" ] && break; sleep 0.5; done
  [ -f "$target/readme.txt.held" ] || fail "the holder did not open the file"
  click_install
  finish_failed_case "$extract_failed"
  [ "$(cat "$target/readme.txt")" = old ] || fail "the held file was changed"
  find "$target" -name '*.zip' | grep -q . && fail "the temporary archive was not deleted"
}
end_case fault

# Fault: the window closed during the three-second pause, before anything is written
# (the control shows what an installation left alone writes).
start_case closed 4m && {
  click_install
  sleep 1
  close_window
  wait_for_end 20 || fail "the installer did not end when closed during the pause"
  check_end
  expect_target ""
}
end_case fault

# Fault: another user's hard links left in the target before the installation, one under the
# temporary archive's name and one under a member's name (readme.txt), both to a file elsewhere on
# the volume that stands for a system file (control in the case: the file has 3 links before).
# The installation succeeds, and that file keeps its bytes and loses the two links.
start_case hard-links 4m && {
  mkdir "$target/elsewhere" && printf 'system bytes' >"$target/elsewhere/system.dll"
  ln "$target/elsewhere/system.dll" "$target/readme.txt"
  ln "$target/elsewhere/system.dll" "$target/${name}安装包文件.zip"
  [ "$(stat -c %h "$target/elsewhere/system.dll")" = 3 ] || fail "the hard links were not made"
  click_install
  wait_for_end 120 || fail "the installation did not end"
  find "$desktop" -maxdepth 1 -name "$name.lnk" -newer "$work/stamp-$case" -delete 2>/dev/null
  check_end
  [ "$(cat "$target/elsewhere/system.dll")" = "system bytes" ] || fail "written through a hard link"
  [ "$(stat -c %h "$target/elsewhere/system.dll")" = 1 ] || fail "the system file still has other links"
  expect_target "$(printf '%s\n' "$installed" 'elsewhere/system.dll 12' | sort)"
}
end_case fault

echo "install faults under Wine: $injected injected, $survived survived as the install sequence says," \
  "$controls controls succeeded, failures: $failures"
[ $failures -eq 0 ]
