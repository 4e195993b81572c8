#!/usr/bin/env bash
# stub_header.sh STUB: the 32-bit stub is marked large-address aware, so an installer near the
# 1 GiB package limit (its file mapped, its archive copied out) fits in its address space.
set -u
characteristics=$(objdump -p "$1" | sed -n 's/^Characteristics\s\+0x\([0-9a-f]*\).*/\1/p')
[ -n "$characteristics" ] || { echo "FAIL: no PE header read from $1"; exit 1; }
if (( (16#$characteristics & 0x20) == 0 )); then
  echo "FAIL: characteristics 0x$characteristics lack IMAGE_FILE_LARGE_ADDRESS_AWARE (0x20)"
  exit 1
fi
echo "characteristics 0x$characteristics: large-address aware"
