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
# The smallest PE image: the benchmark measures packing, not the stub.
python3 - "$work/stub.exe" <<'PY'
import struct, sys
f = bytearray(0x400)
f[0:2] = b"MZ"; struct.pack_into("<I", f, 0x3c, 0x40); f[0x40:0x44] = b"PE\0\0"
struct.pack_into("<HHIIIHH", f, 0x44, 0x14c, 1, 0, 0, 0, 0xE0, 0x0102)
o = 0x58
struct.pack_into("<H", f, o, 0x10b); struct.pack_into("<I", f, o + 16, 0x1000)
struct.pack_into("<III", f, o + 28, 0x400000, 0x1000, 0x200); struct.pack_into("<H", f, o + 48, 4)
struct.pack_into("<II", f, o + 56, 0x2000, 0x200); struct.pack_into("<H", f, o + 68, 2)
struct.pack_into("<I", f, o + 92, 16)
s = o + 0xE0
f[s:s + 5] = b".text"; struct.pack_into("<IIII", f, s + 8, 0x200, 0x1000, 0x200, 0x200)
struct.pack_into("<I", f, s + 36, 0x60000020)
open(sys.argv[1], "wb").write(f)
PY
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
