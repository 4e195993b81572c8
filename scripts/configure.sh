#!/usr/bin/env bash
# configure.sh: configures and builds the three build trees under build/:
#   build/native  (the packer, the portable core, native tests)
#   build/x86_64  (the quick 64-bit Windows test vehicle and the test helpers)
#   build/i686    (the product: the 32-bit stub)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
gen=(-G Ninja)

configure() {  # configure DIR CMAKE-ARGS...
  local dir=$1; shift
  [ -f "$repo/build/$dir/CMakeCache.txt" ] || cmake -S "$repo" -B "$repo/build/$dir" "${gen[@]}" "$@" >/dev/null
  cmake --build "$repo/build/$dir" -j "$jobs"
}

configure native -DCMAKE_BUILD_TYPE=RelWithDebInfo
configure x86_64 -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-x86_64-w64-mingw32.cmake"
configure i686 -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-i686-w64-mingw32.cmake" \
  -DGBSETUP_HELPER_DIR="$repo/build/x86_64/tests"
