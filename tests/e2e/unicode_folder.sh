#!/usr/bin/env bash
# unicode_folder.sh STUB HELPER-DIR: an installer stored in a folder whose name the ANSI code
# page cannot write (a Korean name on a GBK system, where the ANSI functions give "?" for it)
# still opens its own file: its window appears with the package's licence title, and Esc
# ends it with 0. An installer that read itself by its ANSI name would show the
# incomplete-installer box.
set -u
stub=$1 helpers=$2
. "$(dirname "$0")/lib.sh"
e2e_begin unicode
e2e_wine  # LC_ALL=zh_CN.UTF-8: the ANSI code page is 936

folder="$work/설치 파일"
mkdir -p "$folder"
installer="$folder/gbsetup-unicode-e2e.exe"
python3 "$here/make_window_installer.py" "$stub" "$helpers/launch_marker.exe" "$installer" || exit 1

( wine_run "$installer" >"$work/run.log" 2>&1; echo $? >"$work/rc" ) &
window= title=
for _ in $(seq 600); do  # a 32-bit start under emulation takes a minute or two
  window=$(xdotool search --onlyvisible --class gbsetup-unicode-e2e.exe 2>/dev/null | head -1)
  if [ -n "$window" ]; then
    sleep 1  # the caption is set before the window is shown; a message box's may come late
    title=$(xdotool getwindowname "$window")
    break
  fi
  [ -f "$work/rc" ] && break
  sleep 0.5
done

if [ -z "$window" ]; then
  fail "no window appeared"
elif [ "$title" = "安装程序已经损坏" ]; then
  fail "the installer refused its own package (the incomplete-installer box)"
  xdotool key --window "$window" Return
else
  [ "$title" = "示例程序 许可协议" ] || fail "caption '$title', expected the licence title"
  xdotool key --window "$window" Escape
fi
for _ in $(seq 240); do [ -f "$work/rc" ] && break; sleep 0.5; done
if [ ! -f "$work/rc" ]; then
  fail "the installer did not end"
  pid=$(xdotool getwindowpid "$window" 2>/dev/null)
  [ -n "$pid" ] && kill "$pid"
  for _ in $(seq 60); do [ -f "$work/rc" ] && break; sleep 0.5; done
elif [ "$(cat "$work/rc")" != 0 ]; then
  fail "exit code $(cat "$work/rc")"
fi

[ $failures -eq 0 ] || { echo "the installer's last output:"; tail -20 "$work/run.log"; }
[ $failures -eq 0 ] && echo "installer in a Korean folder: 1 passed, 0 failed" ||
  echo "installer in a Korean folder: 0 passed, 1 failed"
exit $((failures > 0))
