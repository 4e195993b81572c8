#!/usr/bin/env bash
# install_escape.sh STUB HELPER-DIR: Esc still closes the window after a real mouse click
# on "安 装", which takes the focus to the button that the click then disables: during the
# 3-second pause at the start of the installation (nothing is installed), and once the
# installation has failed (a folder stands where the temporary archive is written). Both
# end the installer with 0. The failure is seen in the log, which ends with a hint naming
# the package's error web page (here an address the installer does not open, so that no
# other program takes the foreground).
set -u
here=$(cd "$(dirname "$0")" && pwd)
stub=$1 helpers=$2
. "$here/../../scripts/wine-env.sh"
gbsetup_wine_ready
work=$(mktemp -d /tmp/gbsetup-escape.XXXXXX)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

installer="$work/gbsetup-escape-e2e.exe"
error_page=ftp:gbsetup-escape-failed
python3 "$here/make_window_installer.py" "$stub" "$helpers/launch_marker.exe" "$installer" \
  "errorWebPage=$error_page" || exit 1
drive_c="$WINEPREFIX/drive_c"
# Where the installer proposes to install (the 32-bit and the 64-bit program folder).
blocked=("$drive_c/Program Files/示例程序安装包文件.zip" "$drive_c/Program Files (x86)/示例程序安装包文件.zip")
remove_installed() { rm -rf "$drive_c/Program Files/Example" "$drive_c/Program Files (x86)/Example"; }
trap 'rm -rf "${blocked[@]}"; remove_installed; rm -rf "$work"' EXIT

start_installer() {
  rm -f "$work/rc"
  ( "$here/../../scripts/wine-run.sh" "$installer" >"$work/run.log" 2>&1; echo $? >"$work/rc" ) &
  window=
  for _ in $(seq 600); do  # a 32-bit start under emulation takes a minute or two
    window=$(xdotool search --onlyvisible --class gbsetup-escape-e2e.exe 2>/dev/null | head -1)
    [ -n "$window" ] && return 0
    sleep 0.5
  done
  fail "no window appeared"; return 1
}

# Ends with 0 within two minutes; otherwise the installer is stopped by its own process id.
expect_end_with_0() {
  local what=$1
  for _ in $(seq 240); do
    if [ -f "$work/rc" ]; then
      [ "$(cat "$work/rc")" = 0 ] || fail "$what: exit code $(cat "$work/rc")"
      return 0
    fi
    sleep 0.5
  done
  fail "$what: the window stayed open"
  local pid; pid=$(xdotool getwindowpid "$window" 2>/dev/null)
  [ -n "$pid" ] && kill "$pid"
  for _ in $(seq 60); do [ -f "$work/rc" ] && break; sleep 0.5; done
}

# Real pointer clicks at points of the window's client area (see window_install.sh).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
escape() { xdotool key --window "$window" Escape 2>/dev/null; }

# Esc during the pause that follows the processes' ending: the key arrives while the
# install button, under the pointer, is disabled.
remove_installed
if start_installer; then
  sleep 1
  click 363 331; sleep 1  # 接 受
  click 363 331           # 安 装
  escape
  expect_end_with_0 "Esc during the pause"
  ls -d "$drive_c"/Program\ Files*/Example 2>/dev/null && fail "Esc during the pause: the installation went on"
fi

# Esc after a failed installation: the archive cannot be written over a folder.
remove_installed
mkdir -p "${blocked[@]}"
if start_installer; then
  sleep 1
  click 363 331; sleep 1  # 接 受
  click 363 331           # 安 装
  # The content box (control 102) holds the log.
  if "$here/../../scripts/wine-run.sh" "$helpers/window_text_reader.exe" gbsetup.MainWindow 102 "$error_page" 600 \
    >"$work/reader.log" 2>&1; then
    escape
    expect_end_with_0 "Esc after the failure"
  else
    fail "the installation did not fail as arranged: no hint in the log"
    expect_end_with_0 "failed installation"
  fi
fi

[ $failures -eq 0 ] || { echo "the installer's last output:"; tail -20 "$work/run.log"; }
[ $failures -eq 0 ] && echo "Esc after the install click: 2 passed, 0 failed" ||
  echo "Esc after the install click: $failures failed"
exit $((failures > 0))
