#!/usr/bin/env bash
# stub_size.sh STUB LIMIT: the product stub, stripped, fits its size budget (bytes).
size=$(stat -c %s "$1") || exit 1
if [ "$size" -gt "$2" ]; then
  echo "FAIL: the stub is $size bytes, over its budget of $2 ($((size - $2)) too many)"
  exit 1
fi
echo "the stub is $size bytes, $(($2 - size)) under its budget of $2"
