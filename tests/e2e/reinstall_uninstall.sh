#!/usr/bin/env bash
# reinstall_uninstall.sh STUB PACKER HELPER-DIR: after an unattended install (of LZMA members) into a folder with
# a blank, a newer 32-bit installer of the same software, started with its window, proposes
# that folder (read from its path box) and installs into it when the user clicks through. The
# uninstaller, started with its window, asks first (no changes nothing) and, on yes, removes
# both installations and says so, each box read from the real message box.
set -u
stub=$1 packer=$2 helpers=$3
. "$(dirname "$0")/lib.sh"
e2e_begin reinstall
e2e_wine
target_name="再次 安装 $$"
target=$drive_c/$target_name
name=小工具
entry_key="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$name"
desktop=$drive_c/users/$(whoami)/Desktop
remove_installation() {
  "$WINE64" reg delete "$entry_key" /reg:64 /f >/dev/null 2>&1
  rm -rf "$target" "$drive_c"/Program\ Files*/"$name" "$desktop/$name.lnk"
}
remove_installation
at_exit remove_installation
gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }
entry() { uninstall_entry "$name"; }

# pack VERSION OUT: the software's installer; its program records that it was started.
pack() {
  rm -rf "$work/project" && mkdir -p "$work/project/payload"
  cp "$helpers/launch_marker.exe" "$work/project/payload/tool.exe"
  printf 'version %s' "$1" > "$work/project/payload/说明.txt"
  [ "$1" = 1.0 ] && printf 'only in 1.0' > "$work/project/payload/旧版.txt"
  # The first installer's files are LZMA members (ZIP method 14); the second's deflated.
  local compression=deflate
  [ "$1" = 1.0 ] && compression=lzma
  cat > "$work/project/gbsetup.toml" <<TOML
name = "$name"
install_title = "安装$name"
source = "payload"
run_after_install = '$name\\tool.exe'
version = "$1"
compression = "$compression"
TOML
  "$packer" pack --config "$work/project/gbsetup.toml" --stub "$stub" --out "$2" >"$work/pack.log" 2>&1 \
    || { cat "$work/pack.log"; fail "pack $1"; exit 1; }
}

# box_reader NAME BUTTON: reads the uninstaller's next message box into $work/NAME.box and
# presses BUTTON. The reader starts once the box is on the display: a 64-bit program that
# started while the emulated uninstaller was still bringing Wine's desktop up has hung there.
box_reader() {
  for _ in $(seq 1200); do
    xdotool search --onlyvisible --class uninstall.exe >/dev/null 2>&1 && break
    sleep 0.5
  done
  wine_run "$helpers/msgbox_reader.exe" 'Z:'"${work//\//\\}"'\'"$1.box" 600 "$2" >"$work/$1.reader.log" 2>&1 \
    || { fail "$1: no message box (reader exit $?)"; cat "$work/$1.reader.log"; return 1; }
}
expect_box() {  # expect_box NAME TITLE TEXT BUTTON-LINES
  { printf 'title '; gbk "$2"; printf '\ntext '; gbk "$3"; printf '\n%s' "$4"; } > "$work/$1.expected"
  cmp -s "$work/$1.box" "$work/$1.expected" || {
    fail "$1: the box differs"
    echo "got:"; iconv -f GBK -t UTF-8 "$work/$1.box" | sed 's/^/  /'
    echo "expected:"; iconv -f GBK -t UTF-8 "$work/$1.expected" | sed 's/^/  /'
  }
}
# started PROGRAM...: runs it in the background; its exit code lands in $work/rc.
started() { rm -f "$work/rc"; ( wine_run "$@" >"$work/run.log" 2>&1; echo $? >"$work/rc" ) & }
expect_end_with_0() {
  for _ in $(seq 240); do
    [ -f "$work/rc" ] && { [ "$(cat "$work/rc")" = 0 ] || fail "$1: exit code $(cat "$work/rc")"; return 0; }
    sleep 0.5
  done
  fail "$1: did not end"; tail -20 "$work/run.log"
}

# The first installation, unattended, into a folder with a blank.
pack 1.0 "$work/first.exe"
wine_run "$work/first.exe" /S "/D=C:\\$target_name" >"$work/first.log" 2>&1 || fail "unattended install: exit $?"
[ -f "$target/$name/uninstall.exe" ] || { fail "no uninstaller"; exit 1; }
diff -r -x uninstall.exe "$work/project/payload" "$target/$name" >/dev/null || fail "the LZMA installer's files differ"
command=$(entry | sed -n 's/^ *UninstallString *REG_SZ *//p' | tr -d '\r')
earlier="C:\\$target_name\\"
[ "$command" = "\"$earlier$name\\uninstall.exe\"" ] || fail "the UninstallString is $command"

# A newer installer with its window proposes the earlier folder and installs into it.
pack 2.0 "$work/gbsetup-reinstall-e2e.exe"
started "$work/gbsetup-reinstall-e2e.exe"
window=
for _ in $(seq 600); do  # a 32-bit start under emulation takes a minute or two
  window=$(xdotool search --onlyvisible --class gbsetup-reinstall-e2e.exe 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.5
done
if [ -z "$window" ]; then
  fail "no installer window"
else
  sleep 1
  xdotool mousemove --window "$window" 363 331 click 1; sleep 1  # 接 受
  # The path box (control 105, in the folder panel) holds the proposal: the folder as the
  # user named it. A 64-bit installer cannot switch the file system's redirection off, so it
  # never reads the entry: it keeps the default, and is cancelled.
  expected=$earlier
  objdump -f "$stub" | grep -q pei-i386 || expected='C:\Program Files (x86)'
  wine_run "$helpers/window_text_reader.exe" gbsetup.MainWindow 105 "$expected" 120 >"$work/path.log" 2>&1
  proposal=$(sed -n 's/^text: //p' "$work/path.log" | tr -d '\r' | iconv -f GBK -t UTF-8)
  [ "$proposal" = "$expected" ] || fail "proposed '$proposal', expected '$expected'"
  if [ "$expected" = "$earlier" ]; then
    xdotool mousemove --window "$window" 363 331 click 1  # 安 装
    expect_end_with_0 "the reinstall"
    [ "$(cat "$target/$name/说明.txt" 2>/dev/null)" = "version 2.0" ] || fail "the earlier folder was not updated"
    ls -d "$drive_c"/Program\ Files*/"$name" 2>/dev/null && fail "a second copy went to the program files"
    [ -f "$target/$name/tool.exe.marker" ] || fail "the installed program was not started from the earlier folder"
    entry | grep -q 'DisplayVersion    REG_SZ    2.0' || fail "the entry does not show version 2.0"
  else
    xdotool mousemove --window "$window" 467 331 click 1  # 取 消
    expect_end_with_0 "the cancelled reinstall"
  fi
fi

confirmation="确定要完全删除 “$name” 及其所有组件吗？"
# No in the confirmation box: nothing changes.
started "$target/$name/uninstall.exe"
if box_reader no 7; then
  expect_box no "$name" "$confirmation" $'button 6\nbutton 7\n'
  expect_end_with_0 "the declined uninstall"
  [ -f "$target/$name/tool.exe" ] || fail "no removed a file"
  [ -n "$(entry)" ] || fail "no removed the entry"
fi

# Yes: the installation goes, the user's file stays, and a closing box says so.
printf 'mine' > "$target/$name/mine.txt"
started "$target/$name/uninstall.exe"
if box_reader yes 6 && box_reader closing 1; then
  expect_box yes "$name" "$confirmation" $'button 6\nbutton 7\n'
  expect_box closing "$name" "“$name” 已成功地从您的计算机中删除。" $'button 1\n'
  expect_end_with_0 "the uninstall"
  # 旧版.txt came with the first installation only: the update's uninstaller removes it too.
  for f in tool.exe 说明.txt 旧版.txt; do [ -e "$target/$name/$f" ] && fail "not removed: $f"; done
  [ "$(cat "$target/$name/mine.txt" 2>/dev/null)" = mine ] || fail "the user's file was removed"
  [ -z "$(entry)" ] || fail "the entry is still there"
  [ -e "$desktop/$name.lnk" ] && fail "the shortcut is still there"
  for _ in $(seq 600); do [ -e "$target/$name/uninstall.exe" ] || break; sleep 0.5; done
  [ -e "$target/$name/uninstall.exe" ] && fail "the uninstaller is still there"
fi

e2e_end "reinstall and uninstall with windows" "$work/run.log"
