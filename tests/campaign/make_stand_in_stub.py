#!/usr/bin/env python3
"""make_stand_in_stub.py OUT: writes the smallest well-formed PE image (one empty section, no
code), which the package reader takes as a stub, so that native campaigns can make installers
without a Windows build."""
import struct
import sys

SECTION_START = 0x200
dos = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40)
coff = struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, 0xE0, 0x0102)
optional = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 14, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x1000,
                       0x400000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0, 0x2000, SECTION_START, 0, 2, 0,
                       0x100000, 0x1000, 0x100000, 0x1000, 0, 16) + bytes(16 * 8)
section = struct.pack("<8sIIIIIIHHI", b".data", 0x200, 0x1000, 0x200, SECTION_START, 0, 0, 0, 0, 0xC0000040)
header = dos + b"PE\0\0" + coff + optional + section
with open(sys.argv[1], "wb") as f:
    f.write(header + bytes(SECTION_START - len(header)) + bytes(0x200))
