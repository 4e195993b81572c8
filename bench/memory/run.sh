#!/usr/bin/env bash
# The stub's peak private memory (RssAnon of its process, sampled every 0.1 s) while it shows
# its window and installs packages of 10 MB, 200 MB and 1 GB: the x86_64 stub under Wine,
# driven as a user would (accept, install) with xdotool on the Wine display. Aim: the same
# small figure at every size (the package is read through a mapping of the stub's own file).
#   bench/memory/run.sh [BUILD-DIR] [MB...]   (default build/x86_64; 10 200 1024)
# Needs GBSETUP_WINEPREFIX and GBSETUP_DISPLAY_NUMBER, as the tests under Wine do.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$repo/build/x86_64}")
shift || true
sizes=${*:-10 200 1024}
. "$repo/scripts/wine-env.sh"
gbsetup_wine_ready
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT
name=gbsetup-memory-bench.exe
installer="$work/$name"
drive_c="$WINEPREFIX/drive_c"

# The Linux process that runs the installer (Wine keeps the program's name in its command line).
installer_pid() {
  local p
  for p in $(pgrep -f "$name"); do
    grep -q '^RssAnon' "/proc/$p/status" 2>/dev/null || continue
    tr '\0' ' ' <"/proc/$p/cmdline" | grep -q "wine-run.sh" && continue
    echo "$p"; return 0
  done
  return 1
}

measure() {  # measure MB: prints "PEAK_KB WINDOW_KB SECONDS" or fails
  local mb=$1 window= pid= peak=0 at_window=0 start end
  python3 "$repo/tests/e2e/make_large_installer.py" "$build/src/app/gbsetup-stub.exe" \
    "$build/tests/launch_marker.exe" "$installer" "$mb" || return 1
  rm -rf "$drive_c"/Program\ Files*/Example
  cat "$installer" >/dev/null
  start=$(date +%s.%N)
  ( "$repo/scripts/wine-run.sh" "$installer" >"$work/run.log" 2>&1; echo $? >"$work/rc" ) &
  rm -f "$work/rc"
  for _ in $(seq 1200); do
    [ -z "$pid" ] && pid=$(installer_pid)
    [ -n "$pid" ] && sample=$(awk '/^RssAnon/ {print $2}' "/proc/$pid/status" 2>/dev/null) &&
      [ -n "$sample" ] && [ "$sample" -gt "$peak" ] && peak=$sample
    window=$(xdotool search --onlyvisible --class "$name" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window for $mb MB" >&2; return 1; }
  sleep 1
  at_window=$(awk '/^RssAnon/ {print $2}' "/proc/$pid/status")
  xdotool mousemove --window "$window" 363 331 click 1; sleep 1  # 接 受
  xdotool mousemove --window "$window" 363 331 click 1           # 安 装
  while [ ! -f "$work/rc" ]; do
    sample=$(awk '/^RssAnon/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    [ -n "$sample" ] && [ "$sample" -gt "$peak" ] && peak=$sample
    sleep 0.1
  done
  end=$(date +%s.%N)
  [ "$(cat "$work/rc")" = 0 ] || { echo "installer exit code $(cat "$work/rc") for $mb MB" >&2; return 1; }
  local installed; installed=$(ls -d "$drive_c"/Program\ Files*/Example | head -1)
  # The stub checked each member's CRC while extracting; the size shows nothing was left out.
  [ "$(stat -c %s "$installed/filler.bin" 2>/dev/null)" = $((mb * 1048576)) ] ||
    { echo "the $mb MB install is incomplete" >&2; return 1; }
  rm -rf "$drive_c"/Program\ Files*/Example "$installer"
  echo "$peak $at_window $(echo "$end - $start" | bc -l)"
}

echo "load: $(uptime | sed 's/.*load average: //'), $(nproc) cores"
printf '%-10s %16s %18s %10s\n' package "peak private" "with window open" install
for mb in $sizes; do
  read -r peak window seconds < <(measure "$mb") || exit 1
  [ -n "${peak:-}" ] || exit 1
  printf '%-10s %13d KB %15d KB %8.1f s\n' "${mb}MB" "$peak" "$window" "$seconds"
done
