#!/usr/bin/env bash
# Packs the same tree (about 200 MB in about 2,000 files, mixed text and binary) with
# `gbsetup pack` and with `zip -r -q -6`, and prints both times, both sizes and the ratios.
#   bench/pack/run.sh [path/to/gbsetup]     (default: build/native/src/packer/gbsetup)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
gbsetup=$(realpath "${1:-$repo/build/native/src/packer/gbsetup}")
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-pack-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$here/make_tree.py" "$work/tree/app"
python3 "$repo/tests/support/pe_image.py" "$work/stub.exe"
printf 'name = "bench"\nsource = "tree/app"\nlayout = "as-is"\n[shortcut]\ntarget = "part00\\\\sub0\\\\file0000.txt"\n' > "$work/gbsetup.toml"

files=$(find "$work/tree" -type f | wc -l)
bytes=$(du -sb "$work/tree" | cut -f1)
find "$work/tree" -type f -exec cat {} + >/dev/null  # both runs read from the page cache

# Prints "wall user+sys" seconds of a command; the machine may be shared, so both count.
measure() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
}

read -r zip_wall zip_cpu < <(cd "$work/tree" && measure zip -r -q -6 "$work/zip.zip" app)
read -r pack_wall pack_cpu < <(measure "$gbsetup" pack --config "$work/gbsetup.toml" --stub "$work/stub.exe" \
  --out "$work/setup.exe")

zip_size=$(stat -c %s "$work/zip.zip")
setup_size=$(stat -c %s "$work/setup.exe")
archive_size=$("$gbsetup" inspect --json "$work/setup.exe" | python3 -c 'import json,sys; print(json.load(sys.stdin)["archiveBytes"])')

echo "tree: $files files, $((bytes / 1000000)) MB; $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-14s %7s s wall %7s s cpu %11s bytes\n' "zip -r -q -6" "$zip_wall" "$zip_cpu" "$zip_size"
printf '%-14s %7s s wall %7s s cpu %11s bytes (installer %s)\n' "gbsetup pack" "$pack_wall" "$pack_cpu" \
  "$archive_size" "$setup_size"
awk -v pw="$pack_wall" -v zw="$zip_wall" -v pc="$pack_cpu" -v zc="$zip_cpu" -v as="$archive_size" -v zs="$zip_size" \
  'BEGIN { printf "time ratio:    %.2f wall, %.2f cpu (gbsetup / zip; aim: wall at most 0.40)\n", pw / zw, pc / zc
           printf "size ratio:    %.4f (gbsetup archive / zip; aim: at most 1)\n", as / zs }'
