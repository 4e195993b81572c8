#!/usr/bin/env bash
# fuzz.sh [SECONDS-PER-TARGET]: builds every tests/fuzz/*_fuzz.cpp in the fuzz tree (clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for the given time
# (default 20 s) from a seed corpus made by tests/fuzz/make_<name>_seeds.py when present.
# Crashes are kept in build/fuzz/crashes/<target>/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=$repo/build/fuzz
cd "$repo"
[ -f "$build/CMakeCache.txt" ] || cmake --preset fuzz >/dev/null
targets=()
for src in "$repo"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "${src%.cpp}")"); done
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"
status=0
for t in "${targets[@]}"; do
  name=${t%_fuzz}
  corpus=$build/corpus/$t; crashes=$build/crashes/$t
  mkdir -p "$corpus" "$crashes"
  seeds=$repo/tests/fuzz/make_${name}_seeds.py
  [ -f "$seeds" ] && python3 "$seeds" "$corpus"
  echo "== $t for ${seconds}s"
  if "$build/tests/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$crashes/" \
       -print_final_stats=1 "$corpus" >"$build/$t.log" 2>&1; then
    grep -E 'stat::number_of_executed_units|cov:' "$build/$t.log" | tail -2
  else
    echo "FAIL: $t found a crash; see $build/$t.log and $crashes"; tail -30 "$build/$t.log"; status=1
  fi
done
exit $status
