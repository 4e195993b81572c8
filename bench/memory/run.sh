#!/usr/bin/env bash
# The stub's peak private memory (RssAnon of its process, sampled every 0.1 s) while it shows
# its window and installs packages of 10 MB, 200 MB and 1 GB (a 1023 MB file: the package stays
# within the packer's 1 GiB): the x86_64 stub under Wine, driven as a user would (accept,
# install) by tests/e2e/large_install.sh. Aim: the same small figure at every size (the
# package is read through a mapping of the stub's own file).
#   bench/memory/run.sh [BUILD-DIR] [MB...]   (default build/x86_64; 10 200 1023)
# With COMPRESSION=lzma or COMPRESSION=solid the file is an LZMA or a solid member of letters
# (the installer then holds its 8 MiB dictionary), instead of random bytes stored.
# Needs GBSETUP_WINEPREFIX and GBSETUP_DISPLAY_NUMBER, as the tests under Wine do.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$repo/build/x86_64}")
shift || true
sizes=${*:-10 200 1023}
echo "load: $(uptime | sed 's/.*load average: //'), $(nproc) cores; ${COMPRESSION:-stored} members"
printf '%-10s %14s %18s %10s\n' package "peak private" "with window open" install
for mb in $sizes; do
  line=$(bash "$repo/tests/e2e/large_install.sh" "$build/src/app/gbsetup-stub.exe" "$build/tests" "$mb" "" \
    "${COMPRESSION:-stored}") ||
    { echo "$line" >&2; exit 1; }
  read -r peak window seconds < <(echo "$line" | sed -n 's/^private memory: \([0-9]*\) kB peak, \([0-9]*\) kB .*, \([0-9]*\) s install.*/\1 \2 \3/p')
  printf '%-10s %11d kB %15d kB %8d s\n' "${mb}MB" "$peak" "$window" "$seconds"
done
