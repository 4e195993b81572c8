#!/usr/bin/env bash
# large_install.sh STUB HELPER-DIR MB [BOUND-KB] [COMPRESSION]: installs a package of MB
# megabytes (an archive holding a file of that size, stored, or an LZMA or solid member with
# COMPRESSION lzma or solid) through the installer's window, as a user would,
# and samples the installer's private memory (RssAnon of its process) every 0.1 s.
# Prints "private memory: PEAK kB peak, WINDOW kB with the window open, SECONDS s install".
# Fails when the install fails, is incomplete, or, with BOUND-KB, when the memory with the
# window open exceeds it (a copy of the archive would hold at least MB megabytes).
set -u
stub=$1 helpers=$2 mb=$3 bound=${4:-} compression=${5:-stored}
. "$(dirname "$0")/lib.sh"
e2e_begin large
e2e_wine
name=gbsetup-large-e2e.exe
installer="$work/$name"
python3 "$here/make_large_installer.py" "$stub" "$helpers/launch_marker.exe" "$installer" "$mb" "$compression" || exit 1
rm -rf "$drive_c"/Program\ Files*/Example
cat "$installer" >/dev/null  # from the page cache, as a second run would

# The Linux process that runs the installer: Wine keeps the program's path in its command line.
installer_pid() {
  local p
  for p in $(pgrep -f "$work/$name"); do
    grep -q '^RssAnon' "/proc/$p/status" 2>/dev/null || continue
    tr '\0' ' ' <"/proc/$p/cmdline" | grep -q "wine-run.sh" && continue
    echo "$p"; return 0
  done
  return 1
}
pid= peak=0
sample() {
  [ -n "$pid" ] || pid=$(installer_pid) || return 0
  local kb; kb=$(awk '/^RssAnon/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  [ -n "$kb" ] && [ "$kb" -gt "$peak" ] && peak=$kb
  return 0
}

start=$SECONDS
( wine_run "$installer" >"$work/run.log" 2>&1; echo $? >"$work/rc" ) &
window=
for _ in $(seq 6000); do  # a 32-bit start under emulation takes minutes with a large file
  sample
  window=$(xdotool search --onlyvisible --class "$name" 2>/dev/null | head -1)
  [ -n "$window" ] && break
  [ -f "$work/rc" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window appeared"; tail -20 "$work/run.log"; exit 1; }
sleep 1
sample
at_window=$(awk '/^RssAnon/ {print $2}' "/proc/$pid/status")
title=$(xdotool getwindowname "$window")
if [ "$title" != "示例程序 许可协议" ]; then
  # A refusal box (the package could not be read whole) instead of the licence page.
  echo "FAIL: the installer showed '$title' instead of its licence page"
  xdotool key --window "$window" Return
  for _ in $(seq 600); do [ -f "$work/rc" ] && break; sleep 0.1; done
  exit 1
fi
xdotool mousemove --window "$window" 363 331 click 1; sleep 1  # 接 受
xdotool mousemove --window "$window" 363 331 click 1           # 安 装
for _ in $(seq 36000); do [ -f "$work/rc" ] && break; sample; sleep 0.1; done
[ -f "$work/rc" ] || { echo "FAIL: the install did not end within an hour"; exit 1; }
echo "private memory: $peak kB peak, $at_window kB with the window open, $((SECONDS - start)) s install of $mb MB"

failures=0
[ "$(cat "$work/rc")" = 0 ] || { echo "FAIL: installer exit code $(cat "$work/rc")"; failures=1; }
installed=$(ls -d "$drive_c"/Program\ Files*/Example 2>/dev/null | head -1)
# The stub checked each member's CRC-32 as it extracted; the size shows that nothing is missing.
[ "$(stat -c %s "$installed/filler.bin" 2>/dev/null)" = $((mb * 1048576)) ] ||
  { echo "FAIL: the installed file is missing or incomplete"; failures=1; }
[ -f "$installed/example.exe.marker" ] || { echo "FAIL: the installed program was not started"; failures=1; }
if [ -n "$bound" ] && [ "$at_window" -gt "$bound" ]; then
  echo "FAIL: $at_window kB private with the window open, bound $bound kB"; failures=1
fi
rm -rf "$drive_c"/Program\ Files*/Example
[ $failures -eq 0 ] || tail -20 "$work/run.log"
exit $failures
