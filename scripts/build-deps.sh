#!/usr/bin/env bash
# Builds minizip (unzip part), libpng, libjpeg-turbo and giflib as static libraries
# for both MinGW targets and the native build, from Debian source packages;
# libdeflate for both MinGW targets (the stub's inflate and CRC-32, the packer's deflate);
# liblzma for the Windows packer (x86_64; natively Debian's liblzma-dev); and the LZMA decoder's
# source files (the 7zip source package's C/LzmaDec.c and C/Lzma2Dec.c), which CMake compiles
# into every tree itself, so that the sanitizers and the fuzzers instrument them too.
# Usage: build-deps.sh PREFIX   (each library is rebuilt only when its stamp is missing)
set -euo pipefail
deps=$1
recipe=8   # bump to force a rebuild after changing the flags below
srcdir=$deps/src
mkdir -p "$srcdir"
repo=$(cd "$(dirname "$0")/.." && pwd)

fetch() {  # fetch SOURCE-PACKAGE: unpacks it once under $srcdir/NAME
  local name=$1
  [ -d "$srcdir/$name" ] && return
  local tmp; tmp=$(mktemp -d "$srcdir/.fetch.XXXX")
  (cd "$tmp" && apt-get source -q "$name" >/dev/null 2>&1) || { echo "apt-get source $name failed" >&2; exit 1; }
  local dir; dir=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -1)
  mv "$dir" "$srcdir/$name"
  rm -rf "$tmp"
}

cflags_for() {
  case $1 in
    native) echo "-O2 -fPIC" ;;
    *) echo "-Os -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -D__USE_MINGW_ANSI_STDIO=0" ;;
  esac
}
# The stub's libjpeg reads no environment variables; the native one only backs the tests
# (its source does not build that way off Windows).
no_getenv_for() { case $1 in native) ;; *) echo -DNO_GETENV ;; esac; }
processor_of() { case $1 in native) uname -m ;; *) echo "${1%%-*}" ;; esac; }
cc_for() { case $1 in native) echo gcc ;; *) echo "$1-gcc-posix" ;; esac; }
ar_for() { case $1 in native) echo ar ;; *) echo "$1-ar" ;; esac; }

build_minizip() {  # unzip.c and ioapi.c (+ iowin32.c on Windows), compiled as C
  local t=$1; local out=$deps/$t stamp=$deps/$t/.minizip-$recipe
  [ -f "$stamp" ] && return
  local mz=$srcdir/zlib/contrib/minizip cc ar files
  cc=$(cc_for "$t"); ar=$(ar_for "$t")
  files=(unzip.c ioapi.c); [ "$t" = native ] || files+=(iowin32.c)
  local obj; obj=$(mktemp -d)
  local zinc=""; [ "$t" = native ] || zinc="-I/usr/$t/include"
  for f in "${files[@]}"; do
    $cc $(cflags_for "$t") -DNOUNCRYPT $zinc -c "$mz/$f" -o "$obj/${f%.c}.o"
  done
  mkdir -p "$out/lib" "$out/include/minizip"
  rm -f "$out/lib/libminizip.a"
  $ar rcs "$out/lib/libminizip.a" "$obj"/*.o
  cp "$mz"/unzip.h "$mz"/ioapi.h "$out/include/minizip/"
  [ "$t" = native ] || cp "$mz"/iowin32.h "$out/include/minizip/"
  rm -rf "$obj"; touch "$stamp"
}

build_cmake_lib() {  # build_cmake_lib TRIPLET NAME SOURCE-DIR TARGET CMAKE-ARGS...
  local t=$1 name=$2 src=$3 target=$4; shift 4
  local out=$deps/$t; local stamp=$out/.$name-$recipe
  [ -f "$stamp" ] && return
  local b; b=$(mktemp -d)
  local toolchain=()
  [ "$t" = native ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-$t.cmake")
  cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel "${toolchain[@]}" \
    -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_C_FLAGS="$(cflags_for "$t")" \
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" >"$b/configure.log" 2>&1 || { tail -30 "$b/configure.log"; exit 1; }
  cmake --build "$b" --target "$target" >"$b/build.log" 2>&1 || { tail -30 "$b/build.log"; exit 1; }
  cmake --install "$b" >/dev/null 2>&1 || true   # installs what was built; the rest is skipped
  if [ "$name" = libjpeg ]; then   # its install step wants every target; take the headers by hand
    mkdir -p "$out/include"
    cp "$src"/jpeglib.h "$src"/jmorecfg.h "$src"/jerror.h "$b"/jconfig.h "$out/include/"
    cp "$b"/libjpeg.a "$out/lib/"
  fi
  rm -rf "$b"; touch "$stamp"
}

build_giflib() {  # the decoder files only
  local t=$1; local out=$deps/$t stamp=$deps/$t/.giflib-$recipe
  [ -f "$stamp" ] && return
  local g=$srcdir/giflib cc ar obj
  cc=$(cc_for "$t"); ar=$(ar_for "$t"); obj=$(mktemp -d)
  for f in dgif_lib.c gif_err.c gifalloc.c gif_hash.c openbsd-reallocarray.c; do
    $cc $(cflags_for "$t") -c "$g/$f" -o "$obj/${f%.c}.o"
  done
  mkdir -p "$out/lib" "$out/include"
  rm -f "$out/lib/libgif.a"
  $ar rcs "$out/lib/libgif.a" "$obj"/*.o
  cp "$g/gif_lib.h" "$out/include/"
  rm -rf "$obj"; touch "$stamp"
}

build_libdeflate() {  # the engine's inflate and CRC-32, the packer's deflate; native builds use Debian's libdeflate-dev
  local t=$1; local out=$deps/$t stamp=$deps/$t/.libdeflate-$recipe
  [ -f "$stamp" ] && return
  local b; b=$(mktemp -d)
  cp -r "$srcdir/libdeflate/." "$b"
  make -C "$b" -s CC="$(cc_for "$t")" AR="$(ar_for "$t")" CFLAGS="$(cflags_for "$t")" STATIC_LIB_SUFFIX=.a \
    libdeflate.a >"$b/build.log" 2>&1 || { tail -30 "$b/build.log"; exit 1; }
  mkdir -p "$out/lib" "$out/include"
  cp "$b/libdeflate.a" "$out/lib/"
  cp "$b/libdeflate.h" "$out/include/"
  rm -rf "$b"; touch "$stamp"
}

build_liblzma() {  # the Windows packer's LZMA encoder
  local t=$1
  build_cmake_lib "$t" liblzma "$srcdir/xz-utils" liblzma -DBUILD_SHARED_LIBS=OFF -DENABLE_NLS=OFF
  [ -f "$deps/$t/include/lzma.h" ] || { echo "liblzma for $t: no lzma.h installed" >&2; exit 1; }
}

# libjpeg-turbo's decoder with what the stub does not use switched off in jmorecfg.h: output
# scaling, the fast and floating-point IDCTs, block smoothing, merged upsampling and colour
# quantization. The stub gets the 8x8 accurate IDCT; baseline and progressive files decode.
# Of the RGB output layouts, its colour conversion writes only the one the stub asks for,
# JCS_EXT_BGRA (the same as BGRX); the others and RGB565 are refused (libjpeg-bgra-output.patch).
jpeg_decoder_source() {
  local patched=$srcdir/libjpeg-turbo-decoder
  [ -f "$patched/.recipe-$recipe" ] && return
  rm -rf "$patched"; cp -r "$srcdir/libjpeg-turbo" "$patched"
  sed -i -E 's/^#define (DCT_IFAST_SUPPORTED|DCT_FLOAT_SUPPORTED|BLOCK_SMOOTHING_SUPPORTED|IDCT_SCALING_SUPPORTED|UPSAMPLE_MERGING_SUPPORTED|QUANT_1PASS_SUPPORTED|QUANT_2PASS_SUPPORTED)\b/#undef  \1/' \
    "$patched/jmorecfg.h"
  [ "$(grep -c '^#undef  \(DCT_IFAST\|DCT_FLOAT\|BLOCK_SMOOTHING\|IDCT_SCALING\|UPSAMPLE_MERGING\|QUANT_1PASS\|QUANT_2PASS\)_SUPPORTED' "$patched/jmorecfg.h")" = 7 ] ||
    { echo "jmorecfg.h did not take the decoder settings" >&2; exit 1; }
  patch -s -d "$patched" -p1 <"$repo/scripts/libjpeg-bgra-output.patch"
  touch "$patched/.recipe-$recipe"
}

fetch zlib; fetch libpng1.6; fetch libjpeg-turbo; fetch giflib; fetch libdeflate; fetch 7zip; fetch xz-utils
jpeg_decoder_source
# The native build decodes pictures with the same configuration as the stub, so the native
# tests and the fuzzers exercise the decoders it ships.
for t in native i686-w64-mingw32 x86_64-w64-mingw32; do
  build_minizip "$t"
  zlib_args=()
  [ "$t" = native ] || zlib_args=(-DZLIB_ROOT="/usr/$t" -DZLIB_LIBRARY="/usr/$t/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$t/include")
  build_cmake_lib "$t" libpng "$srcdir/libpng1.6" png_static \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DDFA_XTRA="$repo/scripts/libpng-features.dfa" \
    "${zlib_args[@]}" -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
  build_cmake_lib "$t" libjpeg "$srcdir/libjpeg-turbo-decoder" jpeg-static \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_ARITH_DEC=OFF -DWITH_ARITH_ENC=OFF -DWITH_JPEG8=OFF -DCMAKE_SYSTEM_PROCESSOR="$(processor_of "$t")" \
    -DCMAKE_C_FLAGS="$(cflags_for "$t") $(no_getenv_for "$t")"
  build_giflib "$t"
done
build_libdeflate i686-w64-mingw32
build_libdeflate x86_64-w64-mingw32
build_liblzma x86_64-w64-mingw32
