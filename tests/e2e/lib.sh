# What the end-to-end scripts share; sourced, never run. It sets $here (the scripts' folder) and
# $repo, and gives:
#   e2e_begin NAME   a fresh $work folder (removed at exit, with whatever at_exit adds), $failures
#   e2e_wine         the Wine environment of scripts/wine-env.sh, its prefix ready; sets $drive_c
#   at_exit COMMAND  one more clean-up command for the exit, run before $work is removed
#   fail TEXT        counts a failure and prints it
#   wine_run ...     runs a Windows program through scripts/wine-run.sh
#   uninstall_entry NAME  the software's uninstall entry in the 64-bit view as `reg query`
#                    prints it, in UTF-8; nothing when there is none
#   start_window INSTALLER  starts it in the background (output in $work/run.log, exit code in
#                    $work/rc once it ends) and sets $window to its visible window, found by the
#                    file's name; fails when none appears
#   expect_end_with_0 WHAT  waits two minutes for that installer to end with 0; one still open
#                    is a failure and is stopped
#   e2e_end WHAT [LOG]  prints "WHAT: passed" or "WHAT: N failed" (then LOG's last lines) and
#                    exits 0 or 1
here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
failures=0
e2e_cleanup=()

e2e_exit() {
  local command
  for command in "${e2e_cleanup[@]}"; do eval "$command"; done
  [ -n "${work:-}" ] && rm -rf "$work"
}

e2e_begin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/gbsetup-$1.XXXXXX")
  trap e2e_exit EXIT
}

e2e_wine() {
  . "$repo/scripts/wine-env.sh"
  gbsetup_wine_ready
  drive_c=$WINEPREFIX/drive_c
}

at_exit() { e2e_cleanup+=("$1"); }

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

wine_run() { "$repo/scripts/wine-run.sh" "$@"; }

uninstall_entry() {
  "$WINE64" reg query "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" /reg:64 \
    >"$work/reg.out" 2>/dev/null || return 0
  iconv -f GBK -t UTF-8 "$work/reg.out"
}

start_window() {
  local installer=$1
  rm -f "$work/rc"
  ( wine_run "$installer" >"$work/run.log" 2>&1; echo $? >"$work/rc" ) &
  window=
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --class "$(basename "$installer")" 2>/dev/null | head -1)
    [ -n "$window" ] && return 0
    [ -f "$work/rc" ] && break
    sleep 0.5
  done
  fail "no window appeared"
  return 1
}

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
  local pid
  pid=$(xdotool getwindowpid "$window" 2>/dev/null)
  [ -n "$pid" ] && kill "$pid"
  for _ in $(seq 60); do [ -f "$work/rc" ] && break; sleep 0.5; done
  return 1
}

e2e_end() {
  if [ $failures -eq 0 ]; then
    echo "$1: passed"
    exit 0
  fi
  echo "$1: $failures failed"
  [ -n "${2:-}" ] && [ -f "$2" ] && { echo "last lines of $(basename "$2"):"; tail -20 "$2"; }
  exit 1
}
