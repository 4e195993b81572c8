#!/usr/bin/env bash
# The main job: installs what is needed, builds everything and writes
#   out/gbsetup-stub.exe   the 32-bit installer stub, without a package
#   out/gbsetup            the packer
#   out/gbsetup.exe        the packer for 64-bit Windows
#   out/example-setup.exe  the bundled example packed into an installer
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/bootstrap.sh"
"$repo/scripts/configure.sh"
mkdir -p "$repo/out"
cp "$repo/build/i686/src/app/gbsetup-stub.exe" "$repo/out/gbsetup-stub.exe"
cp "$repo/build/native/src/packer/gbsetup" "$repo/out/gbsetup"
cp "$repo/build/x86_64/src/packer/gbsetup.exe" "$repo/out/gbsetup.exe"
"$repo/out/gbsetup" pack --config "$repo/example/gbsetup.toml" --source "$repo/build/i686/example/payload" \
  --stub "$repo/out/gbsetup-stub.exe" --out "$repo/out/example-setup.exe"
ls -l "$repo/out"
