#!/usr/bin/env bash
# Runs every test: installs what is needed, builds the three trees, then runs the native
# tests (also under AddressSanitizer and UndefinedBehaviorSanitizer), a short run of each
# fuzzer, the 64-bit Windows tests and the 32-bit Windows and end-to-end tests under Wine.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
"$repo/scripts/bootstrap.sh" || exit 1
"$repo/scripts/configure.sh" || exit 1
[ -f build/asan/CMakeCache.txt ] || cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(nproc)" || exit 1
. "$repo/scripts/wine-env.sh"
gbsetup_wine_ready

failed=()
for tree in native asan x86_64 i686; do
  echo "== tests: $tree"
  ctest --preset "$tree" -j "$(nproc)" || failed+=("$tree")
done
echo "== fuzzers (short run)"
"$repo/scripts/fuzz.sh" "${GBSETUP_FUZZ_SECONDS:-15}" || failed+=(fuzz)

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test groups passed"
