#!/usr/bin/env bash
# Runs every test: installs what is needed, builds the three trees, then runs the native
# tests, the 64-bit Windows tests and the 32-bit Windows and end-to-end tests under Wine.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/bootstrap.sh"
"$repo/scripts/configure.sh"
. "$repo/scripts/wine-env.sh"
gbsetup_wine_ready
status=0
for tree in native x86_64 i686; do
  echo "== tests: $tree"
  ctest --test-dir "$repo/build/$tree" --output-on-failure -j "$(nproc)" || status=1
done
exit $status
