#!/usr/bin/env bash
# window_install.sh STUB HELPER-DIR [SCREENSHOT-DIR]: drives the installer window as a user
# would (xdotool on Wine's X display): the licence page, the install page, a full
# installation that starts the installed program, Esc on the licence page and cancel on the
# install page. With a
# SCREENSHOT-DIR, pictures of both pages are saved there.
set -u
stub=$1 helpers=$2 shots=${3:-}
. "$(dirname "$0")/lib.sh"
e2e_begin window
e2e_wine

# A name of its own, so that the window is told apart from other installers on the display.
installer="$work/gbsetup-window-e2e.exe"
python3 "$here/make_window_installer.py" "$stub" "$helpers/launch_marker.exe" "$installer" || exit 1
rm -rf "$drive_c/Program Files/Example" "$drive_c/Program Files (x86)/Example"

# Clicks at a point of the window's client area.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 1; }
shoot() { [ -n "$shots" ] && import -window "$window" "$shots/$1"; }
expect_title() {
  local title; title=$(xdotool getwindowname "$window")
  [ "$title" = "$1" ] || fail "caption '$title', expected '$1'"
}

# A full installation: accept, install, the desktop shortcut is made, the installed program
# starts, the installer ends with 0.
desktop="$drive_c/users/$(whoami)/Desktop"
rm -f "$desktop/示例程序.lnk"
if start_window "$installer"; then
  sleep 1
  # Without a window manager the X window is the client area: on 1024 x 768 the window's
  # frame starts at 252, 194, so its client area at 255, 216 (3-pixel frame, caption).
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p')
  [ "$geometry" = "255,216" ] || fail "client area at $geometry, expected 255,216"
  expect_title "示例程序 许可协议"
  shoot window-licence-page.png
  click 363 331  # 接 受
  expect_title "安装示例程序"
  shoot window-install-page.png
  click 363 331  # 安 装
  if expect_end_with_0 "a full installation"; then
    marker=$(ls "$drive_c"/Program\ Files*/Example/example.exe.marker 2>/dev/null | head -1)
    if [ -z "$marker" ]; then
      fail "the installed program was not started"
    else
      head -1 "$marker" | grep -q 'example.exe' || fail "unexpected command line: $(head -1 "$marker")"
    fi
    [ -f "$desktop/示例程序.lnk" ] || fail "no desktop shortcut: $(ls "$desktop")"
  fi
fi

# Esc on the licence page closes the window and ends with 0, installing nothing.
rm -rf "$drive_c/Program Files/Example" "$drive_c/Program Files (x86)/Example"
if start_window "$installer"; then
  sleep 1
  xdotool key --window "$window" Escape
  if expect_end_with_0 "Esc"; then
    ls "$drive_c"/Program\ Files*/Example >/dev/null 2>&1 && fail "Esc installed something"
  fi
fi

# "取 消" on the install page ends the program with 0, installing nothing.
if start_window "$installer"; then
  sleep 1
  click 363 331  # 接 受
  click 467 331  # 取 消
  if expect_end_with_0 "cancel"; then
    ls "$drive_c"/Program\ Files*/Example >/dev/null 2>&1 && fail "cancel installed something"
  fi
fi

e2e_end "window end to end" "$work/run.log"
