#!/usr/bin/env bash
# Packs one tree with each compression (deflate, lzma, solid) and prints the installers' sizes,
# the packing times and the ratios to deflate, beside `xz -6` of the whole tree in one stream
# on one core (the reference for a solid LZMA archive) and `zip -r -q -6` (deflate's).
#   bench/pack/compression.sh [TREE] [STUB]
# TREE defaults to the generated mixed tree of bench/pack/make_tree.py (200 MB, 2,000 files);
# STUB to the product stub, build/i686/src/app/gbsetup-stub.exe (it counts in the sizes).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
gbsetup=${GBSETUP:-$repo/build/native/src/packer/gbsetup}
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-compression-XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ -n "${1:-}" ]; then
  tree=$(realpath "$1")
else
  python3 "$here/make_tree.py" "$work/tree"
  tree=$work/tree
fi
stub=$(realpath "${2:-$repo/build/i686/src/app/gbsetup-stub.exe}")
find "$tree" -type f -exec cat {} + >/dev/null  # every run reads from the page cache

measure() {  # prints "wall cpu" seconds of a command
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  awk '{ printf "%.1f %.1f\n", $1, $2 + $3 }' "$work/time"
}

echo "tree: $(find "$tree" -type f | wc -l) files, $(($(du -sb "$tree" | cut -f1) / 1000000)) MB; stub $(stat -c %s "$stub") bytes; $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-22s %12s %9s %9s %7s %7s\n' what bytes "wall s" "cpu s" size time
read -r zip_wall zip_cpu < <(cd "$tree" && measure zip -r -q -6 "$work/tree.zip" .)
read -r xz_wall xz_cpu < <(measure sh -c "find '$tree' -type f -print0 | sort -z | xargs -0 cat | xz -6 -T1 > '$work/tree.xz'")
declare -A size wall
for c in deflate lzma solid; do
  solid=false; [ $c = solid ] && solid=true
  printf 'name = "bench"\nsource = "%s"\ncompression = "%s"\nsolid = %s\n' "$tree" \
    "$([ $c = deflate ] && echo deflate || echo lzma)" $solid > "$work/$c.toml"
  # The config names a tree outside its folder: --source names it instead.
  sed -i '/^source/d' "$work/$c.toml"
  read -r w cpu < <(measure "$gbsetup" pack --config "$work/$c.toml" --source "$tree" --stub "$stub" --out "$work/$c.exe")
  size[$c]=$(stat -c %s "$work/$c.exe") wall[$c]=$w
  "$gbsetup" verify "$work/$c.exe" >/dev/null
  awk -v n="$c" -v s="${size[$c]}" -v w="$w" -v c="$cpu" -v ds="${size[deflate]}" -v dw="${wall[deflate]}" \
    'BEGIN { printf "%-22s %12d %9.1f %9.1f %7.3f %7.2f\n", "gbsetup " n, s, w, c, s / ds, w / dw }'
done
for ref in zip:"$work/tree.zip":$zip_wall:$zip_cpu xz:"$work/tree.xz":$xz_wall:$xz_cpu; do
  IFS=: read -r name file w cpu <<<"$ref"
  awk -v n="$name" -v s="$(stat -c %s "$file")" -v w="$w" -v c="$cpu" -v ds="${size[deflate]}" -v dw="${wall[deflate]}" \
    'BEGIN { printf "%-22s %12d %9.1f %9.1f %7.3f %7.2f\n", n == "zip" ? "zip -r -q -6" : "xz -6 -T1 (one stream)", s, w, c, s / ds, w / dw }'
done
awk -v s="${size[solid]}" -v x="$(stat -c %s "$work/tree.xz")" -v sw="${wall[solid]}" -v xw="$xz_wall" \
  -v lw="${wall[lzma]}" 'BEGIN { printf "solid / xz: %.3f size, %.2f wall; lzma / xz: %.2f wall\n", s / x, sw / xw, lw / xw }'
