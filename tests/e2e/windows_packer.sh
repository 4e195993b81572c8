#!/usr/bin/env bash
# windows_packer.sh GBSETUP.EXE LINUX-GBSETUP STUB.EXE: the Windows packer under Wine writes
# the same bytes as the Linux packer (deflate, LZMA and solid), and its verify, inspect and extract give the source
# tree back. Names outside GBK and bad configs fail alike on both, leaving no file.
set -u
win_packer=$1 linux_packer=$2 stub=$3
[ -x "$linux_packer" ] || { echo "SKIP: no Linux packer at '$linux_packer' (cache variable GBSETUP_LINUX_PACKER)"; exit 77; }
. "$(dirname "$0")/lib.sh"
e2e_begin winpacker
e2e_wine
# A Chinese folder name in every path the Windows packer gets.
base=$work
work=$base/工作
mkdir -p "$work"
at_exit 'rm -rf "$base"'
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# win NAME ARGS...: gbsetup.exe under Wine; stdout in $work/NAME.out, stderr in NAME.err.
win() {
  local name=$1; shift
  "$WINE64" "$win_packer" "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err"
}
linux() {
  local name=$1; shift
  "$linux_packer" "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err"
}

# --- Trees and configs ---------------------------------------------------------------------
make_tree() {  # make_tree DIR KIND: "gbk" has Chinese names and an empty folder
  local dir=$1
  mkdir -p "$dir"
  if [ "$2" = gbk ]; then
    mkdir -p "$dir/中文/子目录" "$dir/空"
    printf '说明\r\n第二行\n' > "$dir/中文/说明.txt"
    head -c 300000 /dev/urandom > "$dir/中文/子目录/数据.bin"
    seq 1 30000 > "$dir/中文/子目录/数字 表.txt"
    printf 'price: 5 €\n' > "$dir/€ 价格.txt"
    touch -d '2011-03-04 05:06:07 UTC' "$dir/中文/说明.txt"
  else
    mkdir -p "$dir/bin" "$dir/docs"
    head -c 200000 /dev/urandom > "$dir/bin/app.exe"
    seq 1 50000 > "$dir/docs/numbers.txt"
    : > "$dir/docs/empty.txt"
    touch -d '1999-12-31 23:59:58 UTC' "$dir/docs/numbers.txt"
  fi
  printf 'readme\n' > "$dir/readme.txt"
}
write_config() {  # write_config FILE NAME SOURCE-DIR [EXTRA-TOML]
  printf 'name = "%s"\nsource = "%s"\nlicence_text_file = "licence.txt"\nicon = "icon.ico"\n%s\n[shortcut]\ntarget = '"'"'%s\\readme.txt'"'"'\n' \
    "$2" "$3" "${4:-}" "$2" > "$1"
}
printf '许可协议\n第一条：可以自由复制。\n' > "$work/licence.txt"
cp "$repo/example/art/icon.ico" "$work/icon.ico"
cp "$stub" "$work/stub.exe"
make_tree "$work/中文树" gbk
make_tree "$work/ascii" ascii
write_config "$work/中文.toml" "测试软件" "中文树" 'install_text = "欢迎安装"
publisher = "测试公司"
version = "1.0 测试版"
unattended = false
cover_link = "https://gbsetup.invalid/测试"'
write_config "$work/ascii.toml" "Ascii App" "ascii"
write_config "$work/ascii-solid.toml" "Ascii App" "ascii" 'compression = "lzma"
solid = true'

# --- Byte-identical installers -------------------------------------------------------------
# pack_both NAME CONFIG [OPTIONS...]: $work/NAME.linux.exe and $work/NAME.win.exe
pack_both() {
  local name=$1 config=$2; shift 2
  linux "$name.pack.linux" pack --config "$work/$config" --stub "$work/stub.exe" --out "$work/$name.linux.exe" "$@" ||
    fail "$name: the Linux packer failed: $(cat "$work/$name.pack.linux.err")"
  win "$name.pack.win" pack --config "$(winpath "$work/$config")" --stub "$(winpath "$work/stub.exe")" \
    --out "$(winpath "$work/$name.win.exe")" "$@" ||
    fail "$name: the Windows packer failed: $(cat "$work/$name.pack.win.err")"
  cmp "$work/$name.linux.exe" "$work/$name.win.exe" || fail "$name: the two packers wrote different installers"
}
export SOURCE_DATE_EPOCH=1700000000
pack_both gbk 中文.toml
pack_both ascii ascii.toml
pack_both gbk-times 中文.toml --keep-file-times
pack_both gbk-lzma 中文.toml --compression lzma
pack_both ascii-solid ascii-solid.toml
# Under the ANSI code page 1252 the Chinese names and texts come out the same.
LC_ALL=C.UTF-8 win gbk.cp1252 pack --config "$(winpath "$work/中文.toml")" --stub "$(winpath "$work/stub.exe")" \
  --out "$(winpath "$work/gbk.cp1252.exe")" || fail "code page 1252: the Windows packer failed: $(cat "$work/gbk.cp1252.err")"
cmp "$work/gbk.linux.exe" "$work/gbk.cp1252.exe" || fail "code page 1252: a different installer"
# Without --stub the packer takes gbsetup-stub.exe from its own folder.
mkdir "$work/工具" && cp "$win_packer" "$work/工具/gbsetup.exe" && cp "$stub" "$work/工具/gbsetup-stub.exe"
"$WINE64" "$work/工具/gbsetup.exe" pack --config "$(winpath "$work/中文.toml")" --out "$(winpath "$work/gbk.default-stub.exe")" \
  </dev/null >"$work/gbk.default-stub.out" 2>"$work/gbk.default-stub.err" ||
  fail "default stub: the Windows packer failed: $(cat "$work/gbk.default-stub.err")"
cmp "$work/gbk.linux.exe" "$work/gbk.default-stub.exe" || fail "default stub: a different installer"

# --- verify, inspect, extract under Wine ---------------------------------------------------
for name in gbk ascii gbk-times gbk-lzma ascii-solid; do
  win "$name.verify" verify "$(winpath "$work/$name.win.exe")" || fail "$name: verify failed: $(cat "$work/$name.verify.err")"
  grep -q ": OK, digest " "$work/$name.verify.out" || fail "$name: verify said: $(cat "$work/$name.verify.out")"
  for form in text json; do
    json=(); [ $form = json ] && json=(--json)
    win "$name.inspect.win" inspect "$(winpath "$work/$name.win.exe")" "${json[@]}" || fail "$name: inspect failed"
    linux "$name.inspect.linux" inspect "$work/$name.linux.exe" "${json[@]}"
    cmp -s "$work/$name.inspect.win.out" "$work/$name.inspect.linux.out" ||
      fail "$name: inspect ($form) differs: $(diff "$work/$name.inspect.linux.out" "$work/$name.inspect.win.out" | head -5)"
  done
done
# One byte changed in the package: verify refuses it.
python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[-5000] ^= 1; open(sys.argv[2], "wb").write(b)' \
  "$work/gbk.win.exe" "$work/damaged.exe"
win damaged.verify verify "$(winpath "$work/damaged.exe")" && fail "verify accepted a damaged installer"
grep -q "digest mismatch" "$work/damaged.verify.err" || fail "verify of a damaged installer said: $(cat "$work/damaged.verify.err")"
grep -q "测试软件/中文/子目录/数字 表.txt" "$work/gbk.inspect.win.out" || fail "inspect does not list the Chinese member names"
grep -qF '"options":{"verdict":"accepted","formatVersion":1,"uninstaller":true,"publisher":"测试公司","version":"1.0 测试版","unattended":false,"coverLink":"https://gbsetup.invalid/测试"}' \
  "$work/gbk.inspect.win.out" || fail "inspect under Wine shows the options as: $(grep -o '"options":[^]]*,"members"' "$work/gbk.inspect.win.out")"

# check_extracted NAME SOURCE-DIR TOP-FOLDER TIMES: TIMES is "epoch" or "source"
check_extracted() {
  local name=$1 source=$2 top=$3 times=$4 into=$work/提取-$1
  win "$name.extract" extract "$(winpath "$work/$name.win.exe")" "$(winpath "$into")" ||
    { fail "$name: extract failed: $(cat "$work/$name.extract.err")"; return; }
  # Names, contents, and folders (the empty one too).
  diff -r "$source" "$into/$top" >"$work/$name.diff" || fail "$name: the extracted tree differs: $(head -5 "$work/$name.diff")"
  local rel expected got
  while IFS= read -r -d '' rel; do
    rel=${rel#"$source"/}
    got=$(stat -c %Y "$into/$top/$rel")
    if [ "$times" = epoch ]; then expected=$SOURCE_DATE_EPOCH; else expected=$(stat -c %Y "$source/$rel"); fi
    [ "$got" = "$expected" ] || fail "$name: $rel has the time $got, not $expected"
  done < <(find "$source" -type f -print0)
}
check_extracted gbk "$work/中文树" 测试软件 epoch
check_extracted ascii "$work/ascii" "Ascii App" epoch
check_extracted gbk-times "$work/中文树" 测试软件 source
check_extracted gbk-lzma "$work/中文树" 测试软件 epoch
check_extracted ascii-solid "$work/ascii" "Ascii App" epoch
LC_ALL=C.UTF-8 win gbk.extract-cp1252 extract "$(winpath "$work/gbk.win.exe")" "$(winpath "$work/提取-cp1252")" ||
  fail "code page 1252: extract failed: $(cat "$work/gbk.extract-cp1252.err")"
diff -r "$work/中文树" "$work/提取-cp1252/测试软件" >/dev/null || fail "code page 1252: the extracted tree differs"

# --- Refusals: the same on both, and no file left behind ---------------------------------------
# refuse_both NAME CONFIG EXPECTED-TEXT
refuse_both() {
  local name=$1 config=$2 expected=$3
  linux "$name.linux" pack --config "$work/$config" --stub "$work/stub.exe" --out "$work/$name.linux.exe"
  local linux_rc=$?
  win "$name.win" pack --config "$(winpath "$work/$config")" --stub "$(winpath "$work/stub.exe")" \
    --out "$(winpath "$work/$name.win.exe")"
  local win_rc=$?
  [ $linux_rc -ne 0 ] || fail "$name: the Linux packer accepted it"
  [ $win_rc -ne 0 ] || fail "$name: the Windows packer accepted it"
  [ $linux_rc -eq $win_rc ] || fail "$name: exit codes differ (Linux $linux_rc, Windows $win_rc)"
  grep -qF "$expected" "$work/$name.linux.err" || fail "$name: the Linux error lacks '$expected': $(cat "$work/$name.linux.err")"
  grep -qF "$expected" "$work/$name.win.err" || fail "$name: the Windows error lacks '$expected': $(cat "$work/$name.win.err")"
  local left; left=$(cd "$work" && ls -d "$name".linux.exe* "$name".win.exe* 2>/dev/null)
  [ -z "$left" ] || fail "$name: files left behind: $left"
}
make_tree "$work/emoji" ascii && printf 'x' > "$work/emoji/笑😀.txt"
write_config "$work/emoji.toml" "Emoji" "emoji"
refuse_both emoji emoji.toml '"😀" (U+1F600)'
# Code page 936 maps the private-use characters, glibc's GBK does not: both builds refuse them.
make_tree "$work/private" ascii && printf 'x' > "$work/private/$(printf '\xee\x80\x80').txt"
write_config "$work/private.toml" "Private" "private"
refuse_both private private.toml '(U+E000)'
printf 'name = "Broken"\nsource = "ascii"\nlicence_text = "unterminated\n' > "$work/broken.toml"
refuse_both broken broken.toml 'broken.toml:'
write_config "$work/wrong-field.toml" 'Bad|Name' "ascii"
refuse_both wrong-field wrong-field.toml 'wrong-field.toml: name:'

# A config names only files inside its own folder tree, links resolved first.
printf 'PRIVATE KEY\n' > "$base/id_rsa"
write_config "$work/outside.toml" "Outside" "ascii" 'install_text_file = "../id_rsa"'
refuse_both outside outside.toml 'outside.toml: install_text_file: "../id_rsa" is '
ln -s "$base/id_rsa" "$work/key-link.txt"
write_config "$work/outside-link.toml" "Outside" "ascii" 'install_text_file = "key-link.txt"'
refuse_both outside-link outside-link.toml "outside the config's folder"
# Names that Windows takes for one file.
make_tree "$work/case" ascii && printf 'x' > "$work/case/README.txt"
write_config "$work/case.toml" "Case" "case"
refuse_both case case.toml '"README.txt" and "readme.txt" differ only in letter case'

# A "|" that is the second byte of a character (東 is 96 7C) does not separate the shortcut's items.
make_tree "$work/東方" ascii && cp "$work/東方/bin/app.exe" "$work/東方/bin/東.exe"
printf 'name = "東方"\nsource = "東方"\n[shortcut]\ntarget = '"'"'東方\\bin\\東.exe'"'"'\nname = "億"\ndescription = "瑋"\n' > "$work/東方.toml"
pack_both east 東方.toml
grep -q "warning" "$work/east.pack.linux.err" "$work/east.pack.win.err" && fail "east: a warning: $(cat "$work/east.pack.win.err")"
win east.inspect inspect --json "$(winpath "$work/east.win.exe")"
grep -qF '"desktopShortcut":"東方\\bin\\東.exe|億|瑋"' "$work/east.inspect.out" ||
  fail "east: the shortcut reads back as: $(grep -o '"desktopShortcut":"[^"]*"' "$work/east.inspect.out")"

# Escape sequences in a member name and a title are shown escaped, alike on both.
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z: z.writestr("a\x1b[2J\x1b]0;owned\x07.txt", "a")' "$work/escapes.zip"
python3 "$here/make_installer.py" "$work/stub.exe" "$work/escapes.exe" --archive "$work/escapes.zip" \
  --field "licenceTitle=$(printf 'T\033[31m')" >/dev/null
for form in text json; do
  json=(); [ $form = json ] && json=(--json)
  win escapes.$form.win inspect "$(winpath "$work/escapes.exe")" "${json[@]}" || fail "escapes: inspect failed"
  linux escapes.$form.linux inspect "$work/escapes.exe" "${json[@]}"
  cmp -s "$work/escapes.$form.win.out" "$work/escapes.$form.linux.out" || fail "escapes: inspect ($form) differs"
  LC_ALL=C grep -q $'[\x1b\x07]' "$work/escapes.$form.win.out" && fail "escapes: a control character reached the output ($form)"
done
grep -qF 'a\x1B[2J\x1B]0;owned\x07.txt' "$work/escapes.text.win.out" ||
  fail "escapes: the member name is shown as: $(grep owned "$work/escapes.text.win.out")"
win escapes.verify verify "$(winpath "$work/escapes.exe")" && fail "escapes: verify accepted a name with control characters"
LC_ALL=C grep -q $'\x1b' "$work/escapes.verify.err" && fail "escapes: verify printed an escape sequence"

echo "windows_packer: $failures failure(s)"
[ $failures -eq 0 ]
