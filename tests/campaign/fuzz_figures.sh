#!/usr/bin/env bash
# fuzz_figures.sh FUZZ-BUILD-DIR SECONDS: runs every fuzz target of a tree configured with
# -DGBSETUP_FUZZ=ON for SECONDS each from the project's seeds (plus what earlier runs kept),
# then prints one line per target: executions, coverage, corpus size, crashes. For the picture
# target the kept corpus is also split by format, as a measure of how far each decoder is reached.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 seconds=$2
status=0
for src in "$repo"/tests/fuzz/*_fuzz.cpp; do
  t=$(basename "${src%.cpp}") name=${t%_fuzz}
  corpus=$build/corpus/$t crashes=$build/crashes/$t
  mkdir -p "$corpus" "$crashes"
  [ -f "$repo/tests/fuzz/make_${name}_seeds.py" ] && python3 "$repo/tests/fuzz/make_${name}_seeds.py" "$corpus" >/dev/null
  "$build/tests/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$crashes/" \
    -print_final_stats=1 "$corpus" >"$build/$t.log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log")
  cov=$(grep -o 'cov: [0-9]*' "$build/$t.log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$build/$t.log" | tail -1 | cut -d' ' -f2)
  found=$(find "$crashes" -type f | wc -l)
  echo "fuzz $t: ${seconds}s, ${execs:-0} executions, coverage ${cov:-0} edges / ${ft:-0} features," \
    "corpus $(ls "$corpus" | wc -l) inputs, crashes $found, exit $rc"
  [ $rc -eq 0 ] && [ "$found" -eq 0 ] || status=1
done
corpus=$build/corpus/picture_fuzz
[ -d "$corpus" ] && python3 - "$corpus" <<'PY'
import os, sys
kinds = {"BMP": 0, "PNG": 0, "JPEG": 0, "ICO": 0, "CUR": 0, "GIF": 0, "PCX": 0, "other": 0}
for name in os.listdir(sys.argv[1]):
    head = open(os.path.join(sys.argv[1], name), "rb").read(4)
    kind = ("BMP" if head[:2] == b"BM" else "PNG" if head[:4] == b"\x89PNG" else "JPEG" if head[:2] == b"\xff\xd8"
            else "ICO" if head[:4] == b"\0\0\1\0" else "CUR" if head[:4] == b"\0\0\2\0" else "GIF" if head[:3] == b"GIF"
            else "PCX" if head[:1] == b"\x0a" else "other")
    kinds[kind] += 1
print("fuzz picture_fuzz corpus by format: " + ", ".join(f"{k} {v}" for k, v in kinds.items()))
PY
exit $status
