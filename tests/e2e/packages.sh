#!/usr/bin/env bash
# packages.sh deb|zip BUILD-TREE VERSION: makes the tree's package with cpack, unpacks it as a
# user would (dpkg-deb -x into a scratch root, or unzip), checks the .deb's manual page and
# copyright file, and packs with the unpacked packer
# without --stub: the bundled example and a folder set up by `gbsetup init`. Each installer
# must verify. Exit 77 (skipped) when the 32-bit tree with the stub has not been built.
set -u
kind=$1 tree=$(cd "$2" && pwd) version=$3
here=$(cd "$(dirname "$0")" && pwd)
product=$(sed -n 's/^GBSETUP_PRODUCT_DIR:PATH=//p' "$tree/CMakeCache.txt")
[ -f "$product/src/app/gbsetup-stub.exe" ] ||
  { echo "SKIP: no stub at $product/src/app/gbsetup-stub.exe (build the i686 tree)"; exit 77; }
work=$(mktemp -d /tmp/gbsetup-packages.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$tree/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }

# Each kind sets: `packer` (the unpacked packer's command), `stub`, `example`, and `host PATH`
# (a path as that packer takes it).
case $kind in
  deb)
    package=$work/packages/gbsetup_${version}_$(dpkg --print-architecture).deb
    [ -f "$package" ] || { ls "$work/packages"; echo "FAIL: no $package"; exit 1; }
    dpkg-deb -f "$package" Package Version Maintainer Depends Description >"$work/control"
    grep -qx "Package: gbsetup" "$work/control" || fail "package name: $(cat "$work/control")"
    grep -qx "Version: $version" "$work/control" || fail "version: $(cat "$work/control")"
    grep -q "^Maintainer: .*<.*@.*>" "$work/control" || fail "maintainer: $(cat "$work/control")"
    for dependency in libc6 libstdc++6 libdeflate0; do
      grep -q "^Depends:.*\b$dependency\b" "$work/control" || fail "Depends lacks $dependency: $(cat "$work/control")"
    done
    root=$work/root
    dpkg-deb -x "$package" "$root"
    packer=("$root/usr/bin/gbsetup")
    stub=$root/usr/share/gbsetup/gbsetup-stub.exe
    example=$root/usr/share/gbsetup/example
    [ "$(ls "$root/usr/bin")" = gbsetup ] || fail "usr/bin holds more than the packer: $(ls "$root/usr/bin")"
    # The manual page: compressed without a name or a time, and read without a warning by groff
    # (every warning category) and by man as a reader runs it.
    manual=$root/usr/share/man/man1/gbsetup.1.gz
    if [ -f "$manual" ]; then
      [ "$(od -An -tx1 -j3 -N5 "$manual" | tr -d ' ')" = 0000000000 ] ||
        fail "the manual page's gzip header holds a name or a time"
      gzip -dc "$manual" >"$work/gbsetup.1"
      groff -ww -man -z -Tutf8 "$work/gbsetup.1" 2>"$work/groff.err" || fail "groff fails on the manual page"
      [ -s "$work/groff.err" ] && fail "groff warns on the manual page: $(cat "$work/groff.err")"
      LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" >"$work/man.out" 2>"$work/man.err" ||
        fail "man -l fails: $(cat "$work/man.err")"
      [ -s "$work/man.err" ] && fail "man warns on the manual page: $(cat "$work/man.err")"
      for shown in "gbsetup - make self-extracting installers" "usage: gbsetup pack" "usage: gbsetup init" \
        "shortcut.target" "许可协议" "/usr/share/gbsetup/gbsetup-stub.exe"; do
        grep -qF -- "$shown" "$work/man.out" || fail "the manual page as man shows it lacks \"$shown\""
      done
    else
      fail "no manual page at usr/share/man/man1/gbsetup.1.gz"
    fi
    # The copyright file, in Debian's machine-readable format: every licence a Files paragraph
    # names without its text has a paragraph of its own.
    copyright=$root/usr/share/doc/gbsetup/copyright
    if [ -f "$copyright" ]; then
      python3 - "$copyright" >"$work/copyright.err" <<'CHECK' || fail "copyright: $(cat "$work/copyright.err")"
import re, sys
paragraphs = [p for p in re.split(r"\n\s*\n", open(sys.argv[1], encoding="utf-8").read()) if p.strip()]
fields = [dict(re.findall(r"^(\S[^:]*):[ \t]*(.*(?:\n[ \t].*)*)", p, re.M)) for p in paragraphs]
problems = []
if fields[0].get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    problems.append("the first paragraph has no Format field of the format 1.0")
defined = {f["License"].split("\n")[0].strip() for f in fields[1:] if "Files" not in f and "License" in f}
files = [f for f in fields[1:] if "Files" in f]
if not any(f["Files"].strip() == "*" for f in files):
    problems.append("no Files: * paragraph")
for f in files:
    if not f.get("Copyright", "").strip() or not f.get("License", "").strip():
        problems.append("Files: %s lacks Copyright or License" % f["Files"].split()[0])
        continue
    lines = f["License"].split("\n")
    if len(lines) == 1:
        for name in re.split(r"\s+(?:and|or)\s+", lines[0].strip()):
            if name not in defined:
                problems.append("Files: %s names %s without its text" % (f["Files"].split()[0], name))
for name in ("Expat", "Zlib", "libpng"):
    if name not in defined:
        problems.append("no licence paragraph for " + name)
print("; ".join(problems))
sys.exit(1 if problems else 0)
CHECK
    else
      fail "no copyright file at usr/share/doc/gbsetup/copyright"
    fi
    host() { echo "$1"; }
    ;;
  zip)
    package=$work/packages/gbsetup-$version-win64.zip
    [ -f "$package" ] || { ls "$work/packages"; echo "FAIL: no $package"; exit 1; }
    unzip -q "$package" -d "$work/unzipped"
    root=$work/unzipped/gbsetup-$version-win64
    . "$here/../../scripts/wine-env.sh"
    gbsetup_wine_ready
    packer=("$WINE64" "$root/gbsetup.exe")
    stub=$root/gbsetup-stub.exe
    example=$root/example
    host() { local p=${1//\//\\}; echo "Z:$p"; }
    ;;
  *) echo "usage: packages.sh deb|zip BUILD-TREE VERSION" >&2; exit 2 ;;
esac
# packer ARGS...: runs the unpacked packer; its output goes to $work/last.out and last.err.
packer() { "${packer[@]}" "$@" </dev/null >"$work/last.out" 2>"$work/last.err"; }

objdump -f "$stub" 2>/dev/null | grep -q 'pei-i386' || fail "the packaged stub is not the 32-bit stub"
cmp -s "$stub" "$product/src/app/gbsetup-stub.exe" || fail "the packaged stub differs from the built one"

# The bundled example packs as it is installed.
packer pack --config "$(host "$example/gbsetup.toml")" --out "$(host "$work/example-setup.exe")" ||
  fail "packing the example: $(cat "$work/last.err")"
packer verify "$(host "$work/example-setup.exe")" || fail "the example installer does not verify: $(cat "$work/last.err")"
packer inspect "$(host "$work/example-setup.exe")" || fail "inspect: $(cat "$work/last.err")"
grep -q "example.exe" "$work/last.out" || fail "the example installer lacks the example program: $(cat "$work/last.out")"

# A folder of one's own: init, then pack the config as written.
mkdir -p "$work/工作/我的软件/数据"
printf 'MZ' >"$work/工作/我的软件/我的软件.exe"
printf '说明\n' >"$work/工作/我的软件/数据/说明.txt"
(cd "$work/工作" && packer init 我的软件) || fail "init: $(cat "$work/last.err")"
(cd "$work/工作" && packer pack --config gbsetup.toml --out setup.exe) || fail "packing after init: $(cat "$work/last.err")"
packer verify "$(host "$work/工作/setup.exe")" || fail "the installer made after init does not verify: $(cat "$work/last.err")"

echo "packages ($kind): $failures failure(s)"
[ $failures -eq 0 ]
