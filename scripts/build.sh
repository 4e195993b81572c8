#!/usr/bin/env bash
# The main job: installs what is needed, builds everything and writes
#   out/gbsetup-stub.exe               the 32-bit installer stub, without a package
#   out/gbsetup                        the packer
#   out/gbsetup.exe                    the packer for 64-bit Windows
#   out/example-setup.exe              the bundled example packed into an installer
#   out/gbsetup_<version>_amd64.deb    the packer, the stub and the example, installed as
#                                      /usr/bin/gbsetup and under /usr/share/gbsetup/
#   out/gbsetup-<version>-win64.zip    the Windows packer with the stub beside it, and the example
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
"$repo/scripts/bootstrap.sh"
"$repo/scripts/configure.sh"
mkdir -p "$repo/out"
cp "$repo/build/i686/src/app/gbsetup-stub.exe" "$repo/out/gbsetup-stub.exe"
cp "$repo/build/native/src/packer/gbsetup" "$repo/out/gbsetup"
cp "$repo/build/x86_64/src/packer/gbsetup.exe" "$repo/out/gbsetup.exe"
"$repo/out/gbsetup" pack --config "$repo/example/gbsetup.toml" --source "$repo/build/i686/example/payload" \
  --stub "$repo/out/gbsetup-stub.exe" --out "$repo/out/example-setup.exe"
version=$("$repo/out/gbsetup" --version | cut -d' ' -f2)
rm -rf "$repo/build/packages"
cpack --preset deb >/dev/null
cpack --preset win64 >/dev/null
cp "$repo/build/packages/gbsetup_${version}_$(dpkg --print-architecture).deb" \
  "$repo/build/packages/gbsetup-$version-win64.zip" "$repo/out/"
ls -l "$repo/out"
