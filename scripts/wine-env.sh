# Sourced by the scripts that run Windows programs: one Wine prefix and one X display
# for all of them, made on first use.
export WINEPREFIX=${GBSETUP_WINEPREFIX:-$HOME/.local/share/gbsetup/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=zh_CN.UTF-8 2>/dev/null  # ANSI code page 936 inside Wine
export GBSETUP_DISPLAY_NUMBER=${GBSETUP_DISPLAY_NUMBER:-87}
export DISPLAY=:$GBSETUP_DISPLAY_NUMBER
WINE64=/usr/lib/wine/wine64
WINE32=/usr/bin/wine

# Starts a background service with no inherited descriptors beyond the standard three.
gbsetup_daemon() {
  python3 -c 'import os,sys; os.closerange(3, 1024); os.setsid(); os.execvp(sys.argv[1], sys.argv[1:])' "$@" \
    </dev/null >/dev/null 2>&1 &
}

# A lock made of a folder: unlike a descriptor lock, no child process can inherit it.
gbsetup_lock() {
  local lock=$1 waited=0
  until mkdir "$lock" 2>/dev/null; do
    local owner; owner=$(cat "$lock/pid" 2>/dev/null)
    if [ -n "$owner" ] && ! kill -0 "$owner" 2>/dev/null; then rm -rf "$lock"; continue; fi
    sleep 1; waited=$((waited + 1))
    [ $waited -lt 900 ] || { echo "wine-env: gave up waiting for $lock" >&2; return 1; }
  done
  echo $$ > "$lock/pid"
}

gbsetup_wine_ready() {
  local base; base=$(dirname "$WINEPREFIX")
  mkdir -p "$base"
  if [ -f "$WINEPREFIX/.gbsetup-ready" ] && xdpyinfo >/dev/null 2>&1 && pgrep -x wineserver64 >/dev/null; then
    return 0
  fi
  gbsetup_lock "$base/.lock.d" || return 1
  if ! xdpyinfo >/dev/null 2>&1; then
    gbsetup_daemon Xvfb ":$GBSETUP_DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  if [ ! -f "$WINEPREFIX/.gbsetup-ready" ]; then
    echo "wine-env: creating the Wine prefix $WINEPREFIX (a few minutes)" >&2
    "$WINE64" wineboot -i </dev/null >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.gbsetup-ready"
  fi
  # A persistent server with its services, started detached, so that a test runner reading
  # a program's output is never held open by them.
  if ! pgrep -x wineserver64 >/dev/null; then
    gbsetup_daemon /usr/lib/wine/wineserver -p
    sleep 0.5
    "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1
  fi
  rm -rf "$base/.lock.d"
}
