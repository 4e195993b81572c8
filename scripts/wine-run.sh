#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARGS...]: runs a Windows program under Wine and passes its exit
# code through. 32-bit programs go through Wine's 32-bit side (qemu-user here, about a
# minute to start), 64-bit ones through wine64.
set -u
. "$(dirname "$0")/wine-env.sh"
gbsetup_wine_ready
exe=$1; shift
if objdump -f "$exe" 2>/dev/null | grep -q 'pei-i386'; then runner=$WINE32; else runner=$WINE64; fi
# Wine's output goes to a file, never to a pipe that its service processes would hold open.
out=$(mktemp)
"$runner" "$exe" "$@" </dev/null >"$out" 2>&1
rc=$?
cat "$out"; rm -f "$out"
exit $rc
