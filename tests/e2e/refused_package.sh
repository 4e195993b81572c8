#!/usr/bin/env bash
# refused_package.sh STUB HELPER-DIR: installers with a damaged package show only their
# message box (the incomplete-installer box for changed install data, the damaged-installer box
# for a package without an archive) and end with 0.
set -u
stub=$1 helpers=$2
. "$(dirname "$0")/lib.sh"
e2e_begin refused
e2e_wine

# run_case NAME INSTALLER EXPECTED-TEXT-FILE
run_case() {
  local name=$1 installer=$2 expected=$3
  wine_run "$installer" >"$work/$name.stub.log" 2>&1 &
  local stub_pid=$!
  # A 32-bit start under emulation takes minutes on a busy machine.
  wine_run "$helpers/msgbox_reader.exe" 'Z:'"${work//\//\\}"'\'"$name.box" 600 >"$work/$name.reader.log" 2>&1
  local reader_rc=$?
  [ $reader_rc -eq 0 ] || pkill -f "$installer"
  wait $stub_pid
  local stub_rc=$?
  [ $reader_rc -eq 0 ] || { fail "$name: no message box appeared (reader exit $reader_rc)"; cat "$work/$name.reader.log"; return; }
  [ $stub_rc -eq 0 ] || fail "$name: the installer ended with $stub_rc, not 0"
  if ! cmp -s "$work/$name.box" "$expected"; then
    fail "$name: the message box differs"
    echo "got:"; iconv -f GBK -t UTF-8 "$work/$name.box" | cat -A | sed 's/^/  /'
    echo "expected:"; iconv -f GBK -t UTF-8 "$expected" | cat -A | sed 's/^/  /'
  fi
}

printf 'PK\003\004 not really an archive' > "$work/archive.bin"
title=$(printf '安装程序已经损坏' | iconv -f UTF-8 -t GBK)

# The incomplete-installer box: one byte of the install data changed after the digest was computed.
installer_a="$work/setup.exe"
digest_a=$(python3 "$here/make_installer.py" "$stub" "$installer_a" --archive "$work/archive.bin" \
  --field softwareName=示例 --flip 40)
{
  printf 'title %s\n' "$title"
  printf 'text setup.exe\r\n%s\r\n' "$digest_a"
  printf '安装程序不完整！无法安装，请重新下载！' | iconv -f UTF-8 -t GBK
  printf '\nbutton 1\n'
} > "$work/a.expected"
run_case a "$installer_a" "$work/a.expected"

# The damaged-installer box: a correct digest but no archive; the file name is shown in GBK.
installer_b="$work/示例安装.exe"
python3 "$here/make_installer.py" "$stub" "$installer_b" --field softwareName=示例 >/dev/null
{
  printf 'title %s\n' "$title"
  printf 'text '; printf '示例安装.exe' | iconv -f UTF-8 -t GBK; printf '\r\n\r\n'
  printf '安装程序已经损坏！无法安装，请重新下载！' | iconv -f UTF-8 -t GBK
  printf '\nbutton 1\n'
} > "$work/b.expected"
run_case b "$installer_b" "$work/b.expected"

[ $failures -eq 0 ] && echo "refused packages: 2 passed, 0 failed" || echo "refused packages: $((2 - failures)) passed, $failures failed"
exit $((failures > 0))
