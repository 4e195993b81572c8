#!/usr/bin/env bash
# Time to load and verify a 4 MB, a 64 MB and a 512 MB installer, against md5sum over the same
# file (both read it from the page cache: the file is read once before timing).
# Usage: bench/package/run.sh [BUILD-DIR]   (default build/native; run scripts/configure.sh first)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build/native}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
stub="$work/stub.exe"
python3 "$repo/tests/support/pe_image.py" "$stub"  # the stub's code is not read by the load
best_of() {  # best_of N COMMAND...: the best wall time of N runs, in seconds
  local n=$1 best=999; shift
  for _ in $(seq "$n"); do
    local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
    best=$(echo "if ($e - $s < $best) $e - $s else $best" | bc -l)
  done
  printf '%.4f' "$best"
}
echo "load: $(uptime | sed 's/.*load average: //'), $(nproc) cores"
printf '%-8s %12s %12s %8s\n' size load_verify md5sum ratio
for mb in 4 64 512; do
  rounds=7; [ "$mb" -gt 64 ] && rounds=3
  head -c $((mb * 1024 * 1024)) /dev/urandom > "$work/archive.bin"
  python3 "$repo/tests/e2e/make_installer.py" "$stub" "$work/setup.exe" --archive "$work/archive.bin" >/dev/null
  rm -f "$work/archive.bin"
  cat "$work/setup.exe" >/dev/null
  load=$("$build/bench/load_bench" "$work/setup.exe" "$rounds" | cut -d' ' -f1)
  md5=$(best_of "$rounds" md5sum "$work/setup.exe")
  printf '%-8s %12s %12s %8.2f\n' "${mb}MB" "${load}s" "${md5}s" "$(echo "$load / $md5" | bc -l)"
done
