#!/usr/bin/env bash
# reliability.sh [FUZZ-SECONDS]: reproduces every figure of docs/reliability.md. Builds its own
# trees of the presets native, x86_64, i686 and fuzz under build/reliability (or
# $GBSETUP_RELIABILITY_DIR), then runs, in order: each fuzz target for FUZZ-SECONDS (default
# 300); the hostile-archive corpus natively, with its control, and on the Win32 engine under
# Wine; 20000 damaged installers on the package reader, 40 of them
# on the 64-bit stub under Wine and one on the 32-bit stub; the install faults under Wine (in a
# Wine prefix of its own, since it mounts small volumes over its program-files folder); the
# import check of both stubs, the DLL-planting run of the 32-bit stub, and a 1 GiB install
# through the window of the 32-bit stub and of its build without the large-address-aware mark
# (the case of 32-bit Windows), with their private memory. Each stage's output
# goes to a log beside the trees; the figures are gathered in figures.txt and printed at the end.
# Every Wine stage runs in a Wine prefix of its own, build/reliability/wineprefix, so that no
# other run's windows or message boxes mix with its own. FUZZ-SECONDS 0 skips the fuzzing.
# Needs root (the fault stage mounts tmpfs volumes). Takes about 8 minutes plus the fuzzing and the
# two 1 GiB installs under emulation once built.
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
out=${GBSETUP_RELIABILITY_DIR:-$repo/build/reliability}
campaign=$repo/tests/campaign
mkdir -p "$out" && out=$(cd "$out" && pwd)  # the trees are configured from the source folder
"$repo/scripts/bootstrap.sh" >/dev/null || exit 1

tree() {  # tree PRESET [CMAKE-ARGS...] -- TARGETS...: the preset's tree, built under $out
  local preset=$1 dir=$out/$1; shift
  local args=()
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  [ -f "$dir/CMakeCache.txt" ] || (cd "$repo" && cmake --preset "$preset" -B "$dir" "${args[@]}" >/dev/null) || return 1
  cmake --build "$dir" -j "$(nproc)" --target "$@" >"$dir.build.log" 2>&1 || { tail -30 "$dir.build.log"; return 1; }
}
echo "== building the trees in $out"
tree native -- hostile_extract damaged_installers || exit 1
tree x86_64 -- gbsetup-stub msgbox_reader file_holder launch_marker hostile_extract_win32 || exit 1
tree i686 -DGBSETUP_HELPER_DIR="$out/x86_64/tests" -- gbsetup-stub gbsetup-stub-no-laa || exit 1
fuzz_targets=()
for src in "$repo"/tests/fuzz/*_fuzz.cpp; do fuzz_targets+=("$(basename "${src%.cpp}")"); done
tree fuzz -- "${fuzz_targets[@]}" || exit 1

stub64=$out/x86_64/src/app/gbsetup-stub.exe stub32=$out/i686/src/app/gbsetup-stub.exe
helpers=$out/x86_64/tests damager=$out/native/tests/campaign/damaged_installers
figures=$out/figures.txt
: >"$figures"
failed=()
# stage NAME PATTERN COMMAND...: runs the command into NAME.log and keeps its figure lines.
stage() {
  local name=$1 pattern=$2; shift 2
  echo "== $name"
  local started=$SECONDS
  "$@" >"$out/$name.log" 2>&1 || failed+=("$name")
  { echo "[$name, $((SECONDS - started)) s]"; grep -E "$pattern" "$out/$name.log"; } >>"$figures"
}

export GBSETUP_WINEPREFIX=$out/wineprefix
[ "$seconds" -gt 0 ] && stage fuzz '^fuzz ' bash "$campaign/fuzz_figures.sh" "$out/fuzz" "$seconds"
stage hostile-native '^hostile archives|^FAIL|^ESCAPED' \
  bash "$campaign/hostile_archives.sh" native "$out/native/tests/campaign/hostile_extract"
stage hostile-control '^hostile archives|^control|^FAIL' bash "$campaign/hostile_archives.sh" control
stage hostile-wine64 '^hostile archives|^FAIL|^ESCAPED' \
  bash "$campaign/hostile_archives.sh" wine "$out/x86_64/tests/campaign/hostile_extract_win32.exe"
stage damaged-native '^damaged|^(damage|byte|bytes|truncated) |NOT REFUSED' \
  bash "$campaign/damaged_installers.sh" "$damager" 20000 "$stub64"
stage damaged-wine64 '^damaged|^FAIL' bash "$campaign/damaged_wine_sample.sh" "$stub64" "$helpers" "$damager" 40
stage damaged-wine32 '^damaged|^FAIL' bash "$campaign/damaged_wine_sample.sh" "$stub32" "$helpers" "$damager" 1
stage install-faults '^install faults|^ok|^FAIL' \
  bash "$campaign/install_faults.sh" "$stub64" "$helpers" "$GBSETUP_WINEPREFIX"
stage imports-stub32 '^imports|^FAIL' bash "$repo/tests/e2e/stub_imports.sh" "$stub32"
stage imports-stub64 '^imports|^FAIL' bash "$repo/tests/e2e/stub_imports.sh" "$stub64"
stage dll-planting '^planted|^control|^installer|^FAIL' bash "$campaign/dll_planting.sh" "$stub32"
stage large-stub32 '^private memory|^FAIL' bash "$repo/tests/e2e/large_install.sh" "$stub32" "$helpers" 1023
stage large-stub32-no-laa '^private memory|^FAIL' \
  bash "$repo/tests/e2e/large_install.sh" "$out/i686/src/app/gbsetup-stub-no-laa.exe" "$helpers" 1023

echo
cat "$figures"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]} (logs in $out)"
  exit 1
fi
echo "every campaign passed (logs in $out)"
