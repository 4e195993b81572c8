#!/usr/bin/env bash
# Runs every test: installs what is needed, builds the native, x86_64, i686 and asan trees, then
# runs the native tests (also under AddressSanitizer and UndefinedBehaviorSanitizer), the 64-bit
# Windows tests and the 32-bit Windows and end-to-end tests under Wine, and builds the fuzz tree
# for a short run of each fuzzer. Prints the time of each group at the end.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

times=()
started=$SECONDS
timed() {  # timed NAME COMMAND...: runs the command and notes how long it took
  local name=$1 begin=$SECONDS
  shift
  "$@"
  local status=$?
  times+=("$(printf '%-18s %4d s' "$name" $((SECONDS - begin)))")
  return $status
}
report_times() {
  echo "== time per group"
  printf '%s\n' "${times[@]}"
  printf '%-18s %4d s\n' total $((SECONDS - started))
}
trap report_times EXIT

timed bootstrap "$repo/scripts/bootstrap.sh" || exit 1
timed build "$repo/scripts/configure.sh" || exit 1
[ -f build/asan/CMakeCache.txt ] || cmake --preset asan >/dev/null
timed "build asan" cmake --build --preset asan -j "$(nproc)" || exit 1
. "$repo/scripts/wine-env.sh"
timed "wine prefix" gbsetup_wine_ready

failed=()
for tree in native asan x86_64 i686; do
  echo "== tests: $tree"
  timed "tests $tree" ctest --preset "$tree" -j "$(nproc)" || failed+=("$tree")
done
echo "== fuzzers (short run)"
timed fuzzers "$repo/scripts/fuzz.sh" "${GBSETUP_FUZZ_SECONDS:-15}" || failed+=(fuzz)

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test groups passed"
