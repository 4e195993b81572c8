#!/usr/bin/env bash
# Extracts the same archive (about 200 MB in about 2,000 files, deflate) with `gbsetup extract`
# and with `unzip -o -q`, and prints both times and the ratios. Each tool runs three times into
# a fresh folder; the best wall-clock time and the best processor time (user + system) count,
# the second being the steadier figure on a shared machine. `gbsetup extract` also reads the
# installer and checks its package digest before extracting.
#   bench/extract/run.sh [path/to/gbsetup]     (default: build/native/src/packer/gbsetup; build it Release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
gbsetup=$(realpath "${1:-$repo/build/native/src/packer/gbsetup}")
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-extract-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$repo/bench/pack/make_tree.py" "$work/tree/app"
(cd "$work/tree" && zip -r -q -6 "$work/archive.zip" app)
rm -rf "$work/tree"
python3 "$repo/tests/support/pe_image.py" "$work/stub.exe"
printf 'name = "bench"\nsource = "archive.zip"\n' > "$work/gbsetup.toml"
"$gbsetup" pack --config "$work/gbsetup.toml" --stub "$work/stub.exe" --out "$work/setup.exe" >/dev/null 2>&1

members=$(unzip -Z1 "$work/archive.zip" | wc -l)
bytes=$(unzip -Zt "$work/archive.zip" | awk '{print $3}')
cat "$work/archive.zip" "$work/setup.exe" >/dev/null

best() {  # best TOOL: "WALL CPU", the least of three runs each, every run into a fresh folder
  local runs="$work/runs"
  : >"$runs"
  for _ in 1 2 3; do
    rm -rf "$work/out"
    if [ "$1" = unzip ]; then
      /usr/bin/time -f '%e %U %S' -a -o "$runs" unzip -o -q "$work/archive.zip" -d "$work/out"
    else
      /usr/bin/time -f '%e %U %S' -a -o "$runs" "$gbsetup" extract "$work/setup.exe" "$work/out" >/dev/null
    fi
  done
  awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 + $3 < c { c = $2 + $3 } END { printf "%.2f %.2f\n", w, c }' "$runs"
}

read -r unzip_wall unzip_cpu < <(best unzip)
read -r gbsetup_wall gbsetup_cpu < <(best gbsetup)
# Both must have written the same tree.
rm -rf "$work/out" "$work/check"
unzip -o -q "$work/archive.zip" -d "$work/check"
"$gbsetup" extract "$work/setup.exe" "$work/out" >/dev/null
diff -r "$work/check" "$work/out" >/dev/null || { echo "gbsetup extract and unzip wrote different trees" >&2; exit 1; }

echo "archive:         $members members, $((bytes / 1000000)) MB uncompressed, $(stat -c %s "$work/archive.zip") bytes, $(nproc) cores"
printf '%-16s %8s s wall %8s s processor\n' "unzip -o -q" "$unzip_wall" "$unzip_cpu" \
  "gbsetup extract" "$gbsetup_wall" "$gbsetup_cpu"
awk -v gw="$gbsetup_wall" -v uw="$unzip_wall" -v gc="$gbsetup_cpu" -v uc="$unzip_cpu" 'BEGIN {
  printf "time ratio:      %.2f wall, %.2f processor (gbsetup / unzip; aim: at most 0.60)\n", gw / uw, gc / uc }'
