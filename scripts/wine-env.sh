# Sourced by the scripts that run Windows programs: one Wine prefix and one X display
# for all of them, made on first use.
export WINEPREFIX=${GBSETUP_WINEPREFIX:-$HOME/.local/share/gbsetup/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=zh_CN.UTF-8   # ANSI code page 936 inside Wine
export GBSETUP_DISPLAY_NUMBER=${GBSETUP_DISPLAY_NUMBER:-87}
export DISPLAY=:$GBSETUP_DISPLAY_NUMBER
WINE64=/usr/lib/wine/wine64
WINE32=/usr/bin/wine

gbsetup_wine_ready() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if ! xdpyinfo >/dev/null 2>&1; then
      Xvfb ":$GBSETUP_DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 9>&- &
      for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    fi
    if [ ! -f "$WINEPREFIX/.gbsetup-ready" ]; then
      echo "wine-env: creating the Wine prefix $WINEPREFIX (about two minutes)" >&2
      "$WINE64" wineboot -i >/dev/null 2>&1 9>&-
      /usr/lib/wine/wineserver -w 9>&-
      touch "$WINEPREFIX/.gbsetup-ready"
    fi
    # A persistent server with its own services, started with no inherited output, so that
    # a test runner reading a program's output is not held open by them.
    if ! pgrep -f "wineserver[0-9]* -p$" >/dev/null 2>&1; then
      /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 9>&-
      "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 9>&-
    fi
  ) 9>"$(dirname "$WINEPREFIX")/.lock" 2>/dev/null
}
