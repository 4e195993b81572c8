#!/usr/bin/env bash
# lifecycle.sh STUB PACKER: an installer packed with every option (a solid LZMA archive), signed
# by the packer with a test certificate, installs unattended into a folder with a blank and
# Chinese characters, its files equal to the source, which gbsetup verify and extract read too;
# it registers itself in the 64-bit view, and places an uninstaller whose signature verifies; its
# uninstaller removes what it wrote and nothing else; bad command lines, damaged installers
# and unwritable folders end with their exit codes, without a window or a box.
set -u
stub=$1 packer=$2
. "$(dirname "$0")/lib.sh"
e2e_begin lifecycle
e2e_wine
run() { wine_run "$@" >>"$work/wine.log" 2>&1; }
target_name="测试 目录 $$"
target=$drive_c/$target_name
at_exit 'rm -rf "$target" "$drive_c/victim-$$.txt"'
expect_exit() {  # expect_exit CODE WHAT COMMAND...
  local code=$1 what=$2; shift 2
  "$@"; local rc=$?
  [ $rc -eq "$code" ] || fail "$what: exit $rc, expected $code"
}
entry_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\工具'
entry() { uninstall_entry 工具; }

# An installer with every option, packed and signed as a user packs one.
# The payload's files go under a folder named as the software.
mkdir -p "$work/project/payload"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=gbsetup-lifecycle -keyout "$work/project/key.pem" \
  -out "$work/project/cert.pem" >/dev/null 2>&1 || { echo "FAIL: no test certificate"; exit 1; }
# verifies FILE: osslsigncode accepts its signature with the test certificate as the only root.
verifies() { osslsigncode verify -CAfile "$work/project/cert.pem" "$1" >"$work/verify.log" 2>&1; }
# with_byte_flipped FILE OFFSET COPY
with_byte_flipped() {
  python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); d[int(sys.argv[2])] ^= 1; open(sys.argv[3], "wb").write(d)' "$@"
}
printf 'MZ not run' > "$work/project/payload/tool.exe"
printf 'data' > "$work/project/payload/说明.txt"
# Files that share a solid stream (two by extension), one that does not compress, an empty one.
mkdir -p "$work/project/payload/数据"
seq 1 40000 > "$work/project/payload/数据/numbers.txt"
seq 5 5 90000 > "$work/project/payload/数据/fives.txt"
head -c 150000 /dev/urandom > "$work/project/payload/数据/noise.bin"
: > "$work/project/payload/数据/empty.dat"
printf '许可' > "$work/project/licence.txt"
printf '安装' > "$work/project/install.txt"
cat > "$work/project/gbsetup.toml" <<'TOML'
name = "工具"
licence_title = "许可"
licence_text_file = "licence.txt"
install_title = "安装工具"
install_text_file = "install.txt"
source = "payload"
run_after_install = '工具\tool.exe'
processes_to_end = ["tool.exe"]
uninstaller = true
publisher = "出版者"
version = "2.0"
unattended = true
compression = "lzma"
solid = true
sign = ["osslsigncode", "sign", "-certs", "cert.pem", "-key", "key.pem", "-h", "sha256", "-in", "{in}", "-out", "{out}"]
TOML
"$packer" pack --config "$work/project/gbsetup.toml" --stub "$stub" --out "$work/setup.exe" >"$work/pack.log" 2>&1 \
  || { cat "$work/pack.log"; echo "FAIL: pack"; exit 1; }
grep -q 'other ZIP tools do not' <("$packer" inspect "$work/setup.exe") || fail "inspect does not show a solid archive"
"$packer" verify "$work/setup.exe" >"$work/verify.log" 2>&1 || { fail "verify"; cat "$work/verify.log"; }
"$packer" extract "$work/setup.exe" "$work/extracted" >"$work/extract.log" 2>&1 || { fail "extract"; cat "$work/extract.log"; }
diff -r "$work/project/payload" "$work/extracted/工具" >/dev/null || fail "gbsetup extract differs from the source"
verifies "$work/setup.exe" || { fail "the signed installer does not verify"; cat "$work/verify.log"; }
with_byte_flipped "$work/setup.exe" 1024 "$work/changed.exe"
verifies "$work/changed.exe" && fail "an installer with a byte changed verifies"
cp "$work/setup.exe" "$drive_c/gbsetup-lifecycle-$$.exe"
setup="C:\\gbsetup-lifecycle-$$.exe"
log_file="C:\\gbsetup-lifecycle-$$.log"
"$WINE64" reg delete "$entry_key" /reg:64 /f >/dev/null 2>&1

# plant FILE FOLDER PATH...: an uninstaller as an ordinary user could place it in a shared
# folder: the stub's image with a record in the earlier format, sound digest and all, that names
# PATHs (relative to FOLDER) of another program.
plant() {
  local file=$1 folder=$2; shift 2
  mkdir -p "$(dirname "$file")"
  python3 - "$stub" "$file" "$folder" "$@" <<'PY'
import hashlib, struct, sys
stub, out, folder, paths = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
text = lambda s: struct.pack("<H", len(s.encode("gbk"))) + s.encode("gbk")
body = b"".join(text(s) for s in ("工具", folder, "", "", ""))
body += struct.pack("<I", len(paths)) + b"".join(text(p) for p in paths) + struct.pack("<I", 0)
record = b"GBUR" + struct.pack("<HI", 1, len(body)) + hashlib.md5(body).digest() + body
open(out, "wb").write(open(stub, "rb").read() + record)
PY
}
# Another program's file in the shared folder, and an uninstaller planted where this software's
# will go, whose record names it.
mkdir -p "$target/Other"
printf 'not yours' > "$target/Other/victim.txt"
plant "$target/工具/uninstall.exe" "C:\\$target_name\\" 'Other\victim.txt'
# The planter left the folder open to everyone (Wine shows a folder's Unix permission bits for
# others as Everyone's rights).
chmod 777 "$target/工具"
# And made the log's name a hard link to another file.
other_file=$drive_c/gbsetup-lifecycle-$$.ini
printf 'another file' > "$other_file"
ln "$other_file" "$drive_c/gbsetup-lifecycle-$$.log"

# Unattended install (Wine quotes the arguments with blanks: the quoted form of /D=).
expect_exit 0 "unattended install" run "$drive_c/gbsetup-lifecycle-$$.exe" /S "/LOG=$log_file" "/D=C:\\$target_name"
for f in 工具/tool.exe 工具/说明.txt 工具/uninstall.exe; do [ -f "$target/$f" ] || fail "not installed: $f"; done
diff -r -x uninstall.exe "$work/project/payload" "$target/工具" >"$work/installed.diff" 2>&1 \
  || { fail "the installed files differ from the source"; cat "$work/installed.diff"; }
# The uninstaller, taken from the installed folder, is the image the packer signed.
verifies "$target/工具/uninstall.exe" || { fail "the installed uninstaller does not verify"; cat "$work/verify.log"; }
with_byte_flipped "$target/工具/uninstall.exe" 1024 "$work/changed.exe"
verifies "$work/changed.exe" && fail "an uninstaller with a byte changed verifies"
grep -q '^安装成功！' "$drive_c/gbsetup-lifecycle-$$.log" || { fail "the log file lacks the success line"; cat "$drive_c/gbsetup-lifecycle-$$.log"; }
[ "$(cat "$other_file")" = 'another file' ] || fail "the log was written through a hard link: $(cat "$other_file")"
[ "$(stat -c %h "$other_file")" = 1 ] || fail "the log's name still links to the other file"
rm -f "$other_file"
# The software's folder got the installation's own access list before anything was written:
# Everyone may no longer write in it.
[ $(( 8#$(stat -c %a "$target/工具") & 2 )) -eq 0 ] || fail "the software's folder is still open: $(stat -c %a "$target/工具")"
entry >"$work/entry.txt"
for value in 'DisplayName    REG_SZ    工具' 'Publisher    REG_SZ    出版者' 'DisplayVersion    REG_SZ    2.0' \
             'QuietUninstallString    REG_SZ    ' 'NoModify    REG_DWORD    0x1'; do
  grep -qF "$value" "$work/entry.txt" || fail "the entry lacks: $value"
done
command=$(sed -n 's/^ *UninstallString *REG_SZ *//p' "$work/entry.txt" | tr -d '\r')
[ "$command" = "\"C:\\$target_name\\工具\\uninstall.exe\"" ] || fail "UninstallString is $command"
# The record beside the entry names what this installation wrote, not what the planted one named.
"$WINE64" reg query "$entry_key" /v InstallationRecord /reg:64 >"$work/record.out" 2>/dev/null
record=$(sed -n 's/^ *InstallationRecord *REG_BINARY *//p' "$work/record.out" | tr -d '\r')
[ -n "$record" ] || fail "no record beside the entry"
python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1]))' "$record" >"$work/record.bin"
grep -qa 'victim' "$work/record.bin" && fail "the planted record was merged"
grep -qa 'tool.exe' "$work/record.bin" || fail "the record lacks the installed program"

"$WINE64" uninstaller --list >"$work/list.txt" 2>&1
iconv -f GBK -t UTF-8 "$work/list.txt" 2>/dev/null | grep -q '工具' || grep -q '工具' "$work/list.txt" \
  || fail "the system's list of programs does not show it"

desktop=$drive_c/users/$(whoami)/Desktop
[ -f "$desktop/工具.lnk" ] || fail "no desktop shortcut"

# An uninstaller of this software planted in another folder finds no record naming it there:
# it removes nothing and says so with 2.
mkdir -p "$target/Other/工具"
cp "$target/工具/uninstall.exe" "$target/Other/工具/uninstall.exe"
expect_exit 2 "a planted uninstaller" run "$target/Other/工具/uninstall.exe" /S
[ -f "$target/工具/tool.exe" ] && [ -n "$(entry)" ] || fail "the planted uninstaller removed something"
rm -rf "$target/Other/工具"

# The uninstaller removes what was recorded; a file the user added stays, with its folder.
printf 'mine' > "$target/工具/mine.txt"
expect_exit 0 "silent uninstall" run "$target/工具/uninstall.exe" /S
for f in 工具/tool.exe 工具/说明.txt 工具/数据; do [ -e "$target/$f" ] && fail "not removed: $f"; done
[ "$(cat "$target/工具/mine.txt" 2>/dev/null)" = mine ] || fail "the user's file was removed"
[ "$(cat "$target/Other/victim.txt" 2>/dev/null)" = 'not yours' ] || fail "another program's file was removed"
[ -z "$(entry)" ] || fail "the entry is still there"
[ -e "$desktop/工具.lnk" ] && fail "the shortcut is still there"
# The uninstaller itself goes once it has ended, removed by its copy in the administrator's
# temporary folder, and only that copy waits for the next start.
for _ in $(seq 600); do [ -e "$target/工具/uninstall.exe" ] || break; sleep 0.5; done
[ -e "$target/工具/uninstall.exe" ] && fail "the uninstaller is still there"
"$WINE64" reg query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
  >"$work/pending.out" 2>/dev/null
grep -qa 'gbsetup-' "$work/pending.out" || fail "the copy is not set for removal at the next start"
grep -qa "$target_name" "$work/pending.out" && fail "a path in the installation waits for the next start"

# The same with the drive's root as the target (one more install and uninstall: the 64-bit
# build only, since each 32-bit start costs a minute; the code is the same).
if ! objdump -f "$stub" | grep -q pei-i386; then
  printf 'system file' > "$drive_c/victim-$$.txt"
  plant "$drive_c/工具/uninstall.exe" 'C:\' "victim-$$.txt"
  expect_exit 0 "unattended install into C:\\" run "$drive_c/gbsetup-lifecycle-$$.exe" /S '/D=C:\'
  expect_exit 0 "silent uninstall from C:\\" run "$drive_c/工具/uninstall.exe" /S
  [ "$(cat "$drive_c/victim-$$.txt" 2>/dev/null)" = 'system file' ] || fail "a planted record removed C:\\victim"
  [ -e "$drive_c/工具/tool.exe" ] && fail "not removed from C:\\: tool.exe"
  for _ in $(seq 600); do [ -e "$drive_c/工具/uninstall.exe" ] || break; sleep 0.5; done
  rm -rf "$drive_c/victim-$$.txt" "$drive_c/工具"
fi

# A bad command line, a damaged installer and an unwritable folder end with 3, 2 and 1.
expect_exit 3 "unknown switch" run "$drive_c/gbsetup-lifecycle-$$.exe" /S /quiet
expect_exit 3 "a log name the code page cannot hold" run "$drive_c/gbsetup-lifecycle-$$.exe" /S '/LOG=C:\한.log'
python3 - "$drive_c/gbsetup-lifecycle-$$.exe" <<'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
optional = pe + 24
directories = optional + (112 if struct.unpack_from("<H", data, optional)[0] == 0x20B else 96)
table = struct.unpack_from("<I", data, directories + 4 * 8)[0] or len(data)
data[table - 200] ^= 0xFF  # inside the package's install data, before the signature
open(path, "wb").write(data)
PY
# The uninstaller is left for the system to remove at its next start, which Wine may do
# during any later run: it is not listed.
listing() { (cd "$target" && find . | grep -v '^\./工具/uninstall\.exe$' | sort); }
listing >"$work/before.txt"
expect_exit 2 "damaged installer" run "$drive_c/gbsetup-lifecycle-$$.exe" /S "/D=C:\\$target_name"
listing | diff "$work/before.txt" - >"$work/after.diff" ||
  { fail "the damaged installer wrote into the folder"; cat "$work/after.diff"; }
cp "$work/setup.exe" "$drive_c/gbsetup-lifecycle-$$.exe"
rm -f "$drive_c/gbsetup-lifecycle-$$.log"
expect_exit 1 "unwritable folder" run "$drive_c/gbsetup-lifecycle-$$.exe" /S "/LOG=$log_file" '/D=Q:\nowhere'
grep -q '^正在提取文件失败！' "$drive_c/gbsetup-lifecycle-$$.log" 2>/dev/null || fail "the log lacks the failure line"
rm -f "$drive_c/gbsetup-lifecycle-$$.exe" "$drive_c/gbsetup-lifecycle-$$.log"

e2e_end lifecycle "$work/wine.log"
