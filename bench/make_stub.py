#!/usr/bin/env python3
"""make_stub.py OUT: the smallest PE image that carries a package, so that benchmarks
measure packing and extraction, not the stub."""
import struct, sys
f = bytearray(0x400)
f[0:2] = b"MZ"; struct.pack_into("<I", f, 0x3c, 0x40); f[0x40:0x44] = b"PE\0\0"
struct.pack_into("<HHIIIHH", f, 0x44, 0x14c, 1, 0, 0, 0, 0xE0, 0x0102)
o = 0x58
struct.pack_into("<H", f, o, 0x10b); struct.pack_into("<I", f, o + 16, 0x1000)
struct.pack_into("<III", f, o + 28, 0x400000, 0x1000, 0x200); struct.pack_into("<H", f, o + 48, 4)
struct.pack_into("<II", f, o + 56, 0x2000, 0x200); struct.pack_into("<H", f, o + 68, 2)
struct.pack_into("<I", f, o + 92, 16)
s = o + 0xE0
f[s:s + 5] = b".text"; struct.pack_into("<IIII", f, s + 8, 0x200, 0x1000, 0x200, 0x200)
struct.pack_into("<I", f, s + 36, 0x60000020)
open(sys.argv[1], "wb").write(f)
