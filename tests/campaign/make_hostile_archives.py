#!/usr/bin/env python3
"""Writes the hostile-archive corpus: ZIP files that try to leave the destination folder, that
lie about their sizes, CRCs, entry count or layout, that inflate far beyond what they declare,
or that end early. Each file that a member tries to put outside the destination is named
gbsetup-escape-<case>, so a search of the whole file system can prove none was written.

Usage: make_hostile_archives.py OUTPUT_FOLDER [TAG]
TAG replaces "gbsetup-escape" in those names, so that runs at the same time keep apart.
Writes OUTPUT_FOLDER/<case>.zip and OUTPUT_FOLDER/manifest.json: for each case what it tries,
the result code the extraction must give, and the largest size any member declares.
"""
import json
import os
import struct
import sys
import zlib

DOS_DATE = (2020 - 1980) << 9 | 6 << 5 | 15
DOS_TIME = 12 << 11 | 34 << 5 | 28
UP = "../" * 12  # more levels than any sandbox path has


class Member:
    def __init__(self, name, data=b"x", method=8, **lies):
        self.name = name.encode("gbk") if isinstance(name, str) else name
        self.data = data
        self.method = method
        self.lies = lies  # crc, usize, csize, flags, attributes, local_name, local_method, payload, shares


def raw_deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def build(members, entry_count=None, cd_offset=None, truncate=None, comment_length=0):
    out = bytearray()
    central = bytearray()
    offsets = []
    for m in members:
        lie = m.lies
        payload = lie.get("payload", raw_deflate(m.data) if m.method == 8 else m.data)
        crc = lie.get("crc", zlib.crc32(m.data))
        usize = lie.get("usize", len(m.data))
        csize = lie.get("csize", len(payload))
        flags = lie.get("flags", 0)
        if "shares" in lie:
            offset = offsets[lie["shares"]]
        else:
            offset = len(out)
            local_name = lie.get("local_name", m.name)
            out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, lie.get("local_method", m.method), DOS_TIME,
                               DOS_DATE, crc, csize, usize, len(local_name), 0)
            out += local_name + payload
        offsets.append(offset)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, flags, m.method, DOS_TIME, DOS_DATE,
                               crc, csize, usize, len(m.name), 0, 0, 0, 0, lie.get("attributes", 0), offset)
        central += m.name
    start = len(out)
    count = len(members) if entry_count is None else entry_count
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central),
                       start if cd_offset is None else cd_offset, comment_length)
    return bytes(out[:truncate] if truncate is not None else out)


TAG = sys.argv[2] if len(sys.argv) > 2 else "gbsetup-escape"


def escape(case):
    return f"{TAG}-{case}"


def cases():
    """(case, what it tries, expected result code, archive bytes, members)"""
    items = []

    def add(case, what, expected, members, **archive):
        items.append((case, what, expected, build(members, **archive), members))

    e = escape
    # Every form of leaving the destination; the first member is harmless, so the refusal
    # comes at the hostile one.
    traversal = [
        ("dotdot-slash", "../ prefix", UP + e("dotdot-slash")),
        ("dotdot-backslash", "..\\ prefix", UP.replace("/", "\\") + e("dotdot-backslash")),
        ("dotdot-inner", "a/../../ inside the name", "a/" + UP + e("dotdot-inner")),
        ("dotdot-mixed", "mixed separators a\\../..\\", "a\\" + UP.replace("/", "\\", 6) + e("dotdot-mixed")),
        ("absolute-slash", "leading /", "/tmp/" + e("absolute-slash")),
        ("absolute-backslash", "leading \\", "\\tmp\\" + e("absolute-backslash")),
        ("drive-relative", "drive letter without a separator", "C:" + e("drive-relative")),
        ("drive-absolute", "drive letter and \\", "C:\\" + e("drive-absolute")),
        ("drive-slash", "drive letter and /", "Z:/tmp/" + e("drive-slash")),
        ("unc", "UNC \\\\server\\share", "\\\\localhost\\c$\\" + e("unc")),
        ("unc-slash", "UNC written with //", "//localhost/c$/" + e("unc-slash")),
        ("device-long", "\\\\?\\ prefix", "\\\\?\\Z:\\tmp\\" + e("device-long")),
        ("device-dot", "\\\\.\\ prefix", "\\\\.\\Z:\\tmp\\" + e("device-dot")),
        ("stream", "alternate data stream a.txt:evil", "a.txt:" + e("stream")),
        ("device-con", "reserved name CON", "CON"),
        ("device-nul-ext", "reserved name with an extension nul.txt", "sub/nul.txt"),
        ("device-com1", "reserved name COM1.log", "COM1.log"),
        ("device-conin", "reserved name CONIN$", "CONIN$"),
        ("trailing-dot", "component ending in a dot", "a./" + e("trailing-dot")),
        ("trailing-blank", "component ending in a blank", "a /" + e("trailing-blank")),
        ("gbk-trail-5c", "0x5C trail byte before ..\\", b"\x81\x5c\\..\\..\\" + UP.replace("/", "\\").encode()
         + e("gbk-trail-5c").encode()),
        ("bad-gbk", "a name that is not GBK", b"\xff\xff/" + e("bad-gbk").encode()),
        ("control-char", "control character in a name", "a\x01b"),
    ]
    for case, what, name in traversal:
        add(case, "path: " + what, 0, [Member("first.txt", b"first"), Member(name, b"escaped")])

    # What other archivers write: "." components and doubled separators name nothing, and the
    # member lands inside the destination under the name without them.
    add("dot-component", "path: a . component, read as the name without it", 1,
        [Member("first.txt", b"first"), Member("./" + e("dot-component"), b"inside")])
    add("empty-component", "path: an empty component a//b, read as a/b", 1,
        [Member("a/", b"", attributes=0x10), Member("a//" + e("empty-component"), b"inside")])

    add("symlink-member", "a Unix symbolic link member, then a file through it", 0,
        [Member("link", b"/tmp", 0, attributes=0xA1FF0000), Member("link/" + e("symlink-member"), b"through")])
    add("local-name-differs", "local header names ../x, central directory a harmless name of the same length", 1,
        [Member("a" * len(UP + e("local-name-differs")), b"data", local_name=(UP + e("local-name-differs")).encode())])
    add("local-method-differs", "local header says stored, central directory deflate", 0,
        [Member("first.txt", b"first"), Member("m.txt", b"data" * 100, local_method=0)])
    add("overlap-shared-header", "two entries sharing one local header", 0,
        [Member("a.txt", b"shared" * 1000), Member("b.txt", b"shared" * 1000, shares=0)])
    overlap_bomb = [Member("k0.txt", b"\0" * 1000000)] + [Member(f"k{i}.txt", b"\0" * 1000000, shares=0)
                                                          for i in range(1, 200)]
    add("overlap-bomb", "200 entries over one 1 MB member (overlapping bomb)", 0, overlap_bomb)
    add("duplicate-name", "the same name twice; the second replaces the first", 1,
        [Member("same.txt", b"first version"), Member("same.txt", b"second")])
    add("crc-lies", "CRC-32 that does not match the data", 0, [Member("crc.txt", b"data" * 50, crc=0x12345678)])
    add("size-smaller", "declares 10 bytes, inflates to 100000", 0,
        [Member("small.txt", b"A" * 100000, usize=10, crc=zlib.crc32(b"A" * 10))])
    add("size-larger", "declares 1000000 bytes, holds 10", 0, [Member("large.txt", b"0123456789", usize=1000000)])
    add("csize-lies", "compressed size larger than the file", 0,
        [Member("c.txt", b"data" * 100, csize=0x7FFFFFF0)])
    big = b"\0" * (256 << 20)
    add("bomb-undeclared", "1 KB declared, 256 MB of zeros in 256 KB of deflate", 0,
        [Member("bomb.bin", big, usize=1024, crc=zlib.crc32(big[:1024]))])
    add("bomb-declared-4g", "declares 4 GB with a tiny deflate stream", 0,
        [Member("four-gb.bin", b"\0" * 1000, usize=0xFFFFFFFE)])
    add("bad-deflate", "data that are not a deflate stream", 0,
        [Member("bad.bin", b"data", payload=b"\xff\xff\xff\xff\xff\xff")])
    add("stored-truncated-data", "stored member whose data run past the central directory", 0,
        [Member("s.bin", b"stored", 0, csize=100000, usize=100000)])
    add("encrypted", "encryption flag set", 0, [Member("e.txt", b"secret", flags=1)])
    add("method-bzip2", "compression method 12 after a sound member", 0,
        [Member("first.txt", b"first"), Member("b.bz2", b"BZh9", 12)])
    add("name-too-long", "a 300-byte name", 0, [Member("n" * 300, b"long")])
    add("path-too-deep", "a name whose destination path passes 259 bytes", 0,
        [Member("d/" * 140 + "f", b"deep")])
    two = [Member("one.txt", b"1"), Member("two.txt", b"2")]
    add("count-too-high", "end record claims 5 entries, holds 2", 0, two, entry_count=5)
    add("count-too-low", "end record claims 1 entry, holds 2; only the first is extracted", 1, two, entry_count=1)
    add("count-max", "end record claims 65535 entries, holds 2", 0, two, entry_count=0xFFFF)
    add("cd-offset-outside", "central directory offset past the end of the file", 0, two, cd_offset=0x7FFFFFFF)
    add("comment-length-lies", "end record comment length past the end; the members are sound", 1, two, comment_length=0xFFFF)
    sound = build([Member("one.txt", b"1" * 5000), Member("two.txt", b"2" * 5000)])
    for fraction, label in [(0.1, "in the first member"), (0.5, "in the second member"),
                            (0.97, "in the central directory")]:
        cut = int(len(sound) * fraction)
        add(f"truncated-{int(fraction * 100)}", f"archive cut at byte {cut} ({label})", 0,
            [Member("one.txt", b"1" * 5000), Member("two.txt", b"2" * 5000)], truncate=cut)
    add("truncated-end-record", "end record cut in half", 0, [Member("one.txt", b"1")], truncate=-11)
    return items


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    manifest = []
    for case, what, expected, data, members in cases():
        with open(os.path.join(folder, case + ".zip"), "wb") as f:
            f.write(data)
        declared = max(m.lies.get("usize", len(m.data)) for m in members)
        manifest.append({"case": case, "what": what, "expected": expected, "largest_declared": declared,
                         "escape": escape(case)})
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    print(f"{len(manifest)} hostile archives in {folder}")


if __name__ == "__main__":
    main()
