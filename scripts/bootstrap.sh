#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine, as root.
# Idempotent: a second run only checks and returns.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
deps=${GBSETUP_DEPS:-$repo/.deps}
log=$deps/bootstrap.log
mkdir -p "$deps"

packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev locales bc
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64 libz-mingw-w64-dev
  wine wine64 wine32:i386
  xvfb xdotool imagemagick x11-utils fonts-wqy-microhei
  googletest libgtest-dev clang libclang-rt-14-dev llvm
  zlib1g-dev libtomlplusplus-dev libdeflate-dev liblzma-dev
  zip unzip p7zip-full libarchive-tools osslsigncode python3 binutils
)

missing=()
dpkg --print-foreign-architectures | grep -qx i386 || { dpkg --add-architecture i386; missing=(update); }
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

src_list=/etc/apt/sources.list.d/gbsetup-deb-src.sources
if [ ! -f "$src_list" ]; then
  cat > "$src_list" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  missing+=(update)
fi

# Wine's 32-bit side is a 32-bit Linux program, which this kernel runs only through qemu-user.
# Bookworm's qemu 7.2 spends a minute or more on each start (Wine reserves its address space page
# by page there); backports' qemu (9.1 and later) starts the same program in seconds.
backports_list=/etc/apt/sources.list.d/gbsetup-backports.sources
if [ ! -f "$backports_list" ]; then
  cat > "$backports_list" <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  missing+=(update)
fi
qemu=/usr/bin/qemu-i386
qemu_major=$("$qemu" --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\).*/\1/p' || true)
[ "${qemu_major:-0}" -ge 9 ] || missing+=(qemu)

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing Debian packages"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >>"$log" 2>&1
  apt-get install -y -q --no-install-recommends "${packages[@]}" >>"$log" 2>&1 \
    || { tail -30 "$log"; exit 1; }
  apt-get install -y -q --no-install-recommends -t bookworm-backports qemu-user >>"$log" 2>&1 \
    || { tail -30 "$log"; exit 1; }
fi

# Wine maps file names through the locale: without zh_CN.UTF-8, GBK names cannot be opened.
locale -a 2>/dev/null | grep -qix 'zh_CN.utf8' || localedef -i zh_CN -f UTF-8 zh_CN.UTF-8

# 32-bit Linux programs go to that qemu; an entry for another interpreter is replaced.
binfmt=/proc/sys/fs/binfmt_misc
mountpoint -q $binfmt || mount -t binfmt_misc binfmt_misc $binfmt
if ! grep -qx "interpreter $qemu" $binfmt/qemu-i386 2>/dev/null; then
  [ -e $binfmt/qemu-i386 ] && echo -1 > $binfmt/qemu-i386
  echo ":qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$qemu:OCF" > $binfmt/register
fi

# Libraries without MinGW packages: built from Debian's source packages into $deps, static.
"$repo/scripts/build-deps.sh" "$deps"
echo "bootstrap: ready (dependencies in $deps)"
