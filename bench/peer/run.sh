#!/usr/bin/env bash
# Compares gbsetup with the peer's installer compiler (makensis, Debian's `nsis`) on the same
# trees, in one run: packing time (deflate, lzma, solid against zlib and /SOLID lzma), installer
# size, and the silent install of the 32-bit installers (`/S /D=`) in one Wine prefix,
# interleaved, best of ROUNDS. After every install the installed tree is compared with the
# source, file by file (sha256); a difference ends the run.
#   bench/peer/run.sh [small|mixed|dlls|all]      (default small)
# small: 5 MB in 50 files, mixed: 200 MB in 2,000 files (bench/pack/make_tree.py); dlls: the
# first 200 MB (by name) of the Windows DLLs that Debian's Wine packages ship, both builds.
# Environment: ROUNDS (installs of each installer; default 3 for small, 1 otherwise),
# INSTALLS (which installers to install, default "deflate zlib solid peer-solid lzma"; empty
# for sizes and packing times only), GBSETUP (the packer), STUB (the 32-bit stub).
# The install phase is timed from the creation of the /D= folder to the installer's exit: a
# 32-bit process start under emulation costs seconds and would hide it; the total is shown too.
# Our phase holds the fixed 3 s pause after ending the listed processes (the unattended install
# creates the folder before it); the ratios are also given without it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
gbsetup=$(realpath "${GBSETUP:-$repo/build/native/src/packer/gbsetup}")
stub=$(realpath "${STUB:-$repo/build/i686/src/app/gbsetup-stub.exe}")
command -v makensis >/dev/null || {
  echo "makensis is missing: install Debian's nsis package (apt-get install -y --no-install-recommends nsis)" >&2
  exit 2
}
which=${1:-small}
case $which in small | mixed | dlls) trees=$which ;; all) trees="small mixed dlls" ;;
  *) echo "usage: $0 [small|mixed|dlls|all]" >&2; exit 2 ;; esac
installs=${INSTALLS-deflate zlib solid peer-solid lzma}
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-peer-XXXXXX")
trap 'rm -rf "$work"' EXIT

# make_tree NAME ROOT: writes the named tree into ROOT.
make_tree() {
  case $1 in
    small) python3 "$repo/bench/pack/make_tree.py" "$2" 5000000 50 ;;
    mixed) python3 "$repo/bench/pack/make_tree.py" "$2" ;;
    dlls)  # whole files, both builds of a DLL side by side, until 200 MB
      local wine=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows wine32=/usr/lib/i386-linux-gnu/wine/i386-windows
      [ -d "$wine" ] && [ -d "$wine32" ] || { echo "Wine's Windows DLLs are missing ($wine, $wine32)" >&2; exit 2; }
      mkdir -p "$2/x86_64" "$2/i386"
      (cd "$wine" && find . -maxdepth 1 -type f -name '*.dll' -printf 'x86_64 %P %s\n'
       cd "$wine32" && find . -maxdepth 1 -type f -name '*.dll' -printf 'i386 %P %s\n') | sort -k2,2 -k1,1 |
        awk '{ total += $3; if (total > 200000000) exit; print $1, $2 }' |
        while read -r arch name; do
          if [ "$arch" = x86_64 ]; then cp "$wine/$name" "$2/x86_64/"; else cp "$wine32/$name" "$2/i386/"; fi
        done ;;
  esac
}

# peer_script TREE OUT [COMPRESSOR...]: the peer's script for the same install: the tree's files
# under FOLDER\bench, an uninstaller and an uninstall entry, as gbsetup's installer writes them.
peer_script() {
  local tree=$1 out=$2; shift 2
  cat <<NSI
Unicode true
Name "bench"
OutFile "$out"
InstallDir "\$PROGRAMFILES\\bench"
RequestExecutionLevel admin
${*:+SetCompressor $*}
Page directory
Page instfiles
Section
  SetOutPath "\$INSTDIR\\bench"
  File /r "$tree/*"
  WriteUninstaller "\$INSTDIR\\bench\\uninstall.exe"
  WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\bench-peer" "DisplayName" "bench"
  WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\bench-peer" "UninstallString" '"\$INSTDIR\\bench\\uninstall.exe"'
SectionEnd
Section Uninstall
  RMDir /r "\$INSTDIR\\bench"
  DeleteRegKey HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\bench-peer"
SectionEnd
NSI
}

measure() {  # prints "wall cpu" seconds of a command
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  awk '{ printf "%.1f %.1f\n", $1, $2 + $3 }' "$work/time"
}

if [ -n "$installs" ]; then
  . "$repo/scripts/wine-env.sh"
  gbsetup_wine_ready
  drive_c=$WINEPREFIX/drive_c
fi
target=bench-peer-$$
sums() { (cd "$1" && find . -type f ! -path ./uninstall.exe -print0 | sort -z | xargs -0 sha256sum); }

# install_once KIND: installs its installer into C:\$target and prints "total phase" seconds.
install_once() {
  local exe=$work/$1.exe rc phase_start='' start end
  rm -rf "${drive_c:?}/$target"
  start=$EPOCHREALTIME
  "$WINE32" "$exe" /S "/D=C:\\$target" </dev/null >>"$work/wine.log" 2>&1 &
  local pid=$!
  while kill -0 $pid 2>/dev/null; do
    [ -z "$phase_start" ] && [ -d "$drive_c/$target" ] && phase_start=$EPOCHREALTIME
    sleep 0.02
  done
  wait $pid && rc=0 || rc=$?
  end=$EPOCHREALTIME
  [ $rc -eq 0 ] || { echo "FAIL: the $1 installer exited with $rc" >&2; tail -n 20 "$work/wine.log" >&2; exit 1; }
  [ -f "$drive_c/$target/bench/uninstall.exe" ] || { echo "FAIL: the $1 installer placed no uninstaller" >&2; exit 1; }
  sums "$drive_c/$target/bench" >"$work/installed.sums"
  if ! cmp -s "$work/source.sums" "$work/installed.sums"; then
    echo "FAIL: the tree the $1 installer wrote differs from the source:" >&2
    diff "$work/source.sums" "$work/installed.sums" | head -n 20 >&2
    exit 1
  fi
  rm -rf "${drive_c:?}/$target"
  "$WINE64" reg delete 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\bench' /reg:64 /f >/dev/null 2>&1 || true
  "$WINE64" reg delete 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\bench-peer' /reg:32 /f >/dev/null 2>&1 || true
  awk -v s="$start" -v p="${phase_start:-$end}" -v e="$end" 'BEGIN { printf "%.2f %.2f\n", e - s, e - p }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
unpaused() { awk -v p="$1" 'BEGIN { printf "%.2f", p - 3.0 }'; }  # our phase less the fixed pause

for name in $trees; do
  tree=$work/$name/tree
  rm -f "$work"/*.exe
  make_tree "$name" "$tree"
  find "$tree" -type f -exec cat {} + >/dev/null  # every run reads from the page cache
  sums "$tree" >"$work/source.sums"
  echo "== $name: $(find "$tree" -type f | wc -l) files, $(($(du -sb "$tree" | cut -f1) / 1000000)) MB;" \
    "stub $(stat -c %s "$stub") bytes; makensis $(makensis -VERSION); $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
  declare -A size=() wall=() cpu=()
  printf '%-28s %12s %8s %8s\n' installer bytes "pack s" "cpu s"
  for kind in deflate lzma solid zlib peer-solid; do
    case $kind in
      deflate | lzma | solid)
        printf 'name = "bench"\ncompression = "%s"\nsolid = %s\n' "$([ $kind = deflate ] && echo deflate || echo lzma)" \
          "$([ $kind = solid ] && echo true || echo false)" >"$work/$kind.toml"
        read -r w c < <(measure "$gbsetup" pack --config "$work/$kind.toml" --source "$tree" --stub "$stub" --out "$work/$kind.exe") ;;
      zlib) peer_script "$tree" "$work/$kind.exe" >"$work/$kind.nsi"
        read -r w c < <(measure makensis -V2 "$work/$kind.nsi") ;;
      peer-solid) peer_script "$tree" "$work/$kind.exe" /SOLID lzma >"$work/$kind.nsi"
        read -r w c < <(measure makensis -V2 "$work/$kind.nsi") ;;
    esac
    size[$kind]=$(stat -c %s "$work/$kind.exe") wall[$kind]=$w cpu[$kind]=$c
    case $kind in zlib) label="makensis zlib" ;; peer-solid) label="makensis /SOLID lzma" ;; *) label="gbsetup pack $kind" ;; esac
    printf '%-28s %12d %8.1f %8.1f  (load %s)\n' "$label" "${size[$kind]}" "$w" "$c" "$(cut -d' ' -f1 /proc/loadavg)"
  done
  echo "size:  lzma / deflate $(ratio "${size[lzma]}" "${size[deflate]}") (aim <= 0.92 mixed, 0.80 dlls);" \
    "solid / peer solid $(ratio "${size[solid]}" "${size[peer-solid]}") (aim <= 1.0);" \
    "deflate / peer zlib $(ratio "${size[deflate]}" "${size[zlib]}")"
  echo "pack:  solid / peer solid $(ratio "${wall[solid]}" "${wall[peer-solid]}") (aim <= 0.5);" \
    "lzma / peer solid $(ratio "${wall[lzma]}" "${wall[peer-solid]}") (aim <= 0.25);" \
    "deflate / peer zlib $(ratio "${wall[deflate]}" "${wall[zlib]}") (wall); processor time:" \
    "solid / peer solid $(ratio "${cpu[solid]}" "${cpu[peer-solid]}"), lzma / peer solid $(ratio "${cpu[lzma]}" "${cpu[peer-solid]}")"

  [ -n "$installs" ] || continue
  rounds=${ROUNDS:-$([ "$name" = small ] && echo 3 || echo 1)}
  declare -A best_total=() best_phase=()
  for round in $(seq "$rounds"); do
    for kind in $installs; do
      read -r total phase < <(install_once "$kind")
      echo "install $kind round $round: $total s, phase $phase s (load $(cut -d' ' -f1 /proc/loadavg))"
      if [ -z "${best_phase[$kind]:-}" ] || awk -v a="$phase" -v b="${best_phase[$kind]}" 'BEGIN { exit !(a < b) }'; then
        best_phase[$kind]=$phase best_total[$kind]=$total
      fi
    done
  done
  echo "silent install, best of $rounds, every installed tree equal to the source:"
  for kind in $installs; do
    printf '  %-12s %8.2f s total %8.2f s phase\n' "$kind" "${best_total[$kind]}" "${best_phase[$kind]}"
  done
  [ -n "${best_phase[deflate]:-}" ] && [ -n "${best_phase[zlib]:-}" ] &&
    echo "phase: deflate / peer zlib $(ratio "${best_phase[deflate]}" "${best_phase[zlib]}"), without our 3 s pause" \
      "$(ratio "$(unpaused "${best_phase[deflate]}")" "${best_phase[zlib]}") (aim <= 0.7)"
  [ -n "${best_phase[solid]:-}" ] && [ -n "${best_phase[peer-solid]:-}" ] &&
    echo "phase: solid / peer solid $(ratio "${best_phase[solid]}" "${best_phase[peer-solid]}"), without our 3 s pause" \
      "$(ratio "$(unpaused "${best_phase[solid]}")" "${best_phase[peer-solid]}") (aim <= 1.0)"
  rm -rf "${work:?}/$name"
done
