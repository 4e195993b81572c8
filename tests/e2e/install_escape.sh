#!/usr/bin/env bash
# install_escape.sh STUB HELPER-DIR: Esc still closes the window after a real mouse click
# on "安 装", which takes the focus to the button that the click then disables: during the
# 3-second pause at the start of the installation (nothing is installed), and once the
# installation has failed (a folder stands where the temporary archive is written). Both
# end the installer with 0. The failure is seen in the log, which ends with a hint naming
# the package's error web page (here an address the installer does not open, so that no
# other program takes the foreground).
set -u
stub=$1 helpers=$2
. "$(dirname "$0")/lib.sh"
e2e_begin escape
e2e_wine

installer="$work/gbsetup-escape-e2e.exe"
error_page=ftp:gbsetup-escape-failed
python3 "$here/make_window_installer.py" "$stub" "$helpers/launch_marker.exe" "$installer" \
  "errorWebPage=$error_page" || exit 1
# Where the installer proposes to install (the 32-bit and the 64-bit program folder).
blocked=("$drive_c/Program Files/示例程序安装包文件.zip" "$drive_c/Program Files (x86)/示例程序安装包文件.zip")
remove_installed() { rm -rf "$drive_c/Program Files/Example" "$drive_c/Program Files (x86)/Example"; }
at_exit 'rm -rf "${blocked[@]}"; remove_installed'

# Real pointer clicks at points of the window's client area (see window_install.sh).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
escape() { xdotool key --window "$window" Escape 2>/dev/null; }

# Esc during the pause that follows the processes' ending: the key arrives while the
# install button, under the pointer, is disabled.
remove_installed
if start_window "$installer"; then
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
if start_window "$installer"; then
  sleep 1
  click 363 331; sleep 1  # 接 受
  click 363 331           # 安 装
  # The content box (control 102) holds the log.
  if wine_run "$helpers/window_text_reader.exe" gbsetup.MainWindow 102 "$error_page" 600 \
    >"$work/reader.log" 2>&1; then
    escape
    expect_end_with_0 "Esc after the failure"
  else
    fail "the installation did not fail as arranged: no hint in the log"
    expect_end_with_0 "failed installation"
  fi
fi

e2e_end "Esc after the install click" "$work/run.log"
