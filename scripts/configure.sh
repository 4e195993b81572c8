#!/usr/bin/env bash
# configure.sh: configures and builds the three build trees of CMakePresets.json:
#   build/native  (the packer, the portable core, native tests)
#   build/x86_64  (the quick 64-bit Windows test vehicle, the test helpers, the Windows packer)
#   build/i686    (the product: the 32-bit stub)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
for preset in native x86_64 i686; do
  [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
done
