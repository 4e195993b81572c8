#!/usr/bin/env python3
"""Writes a seed corpus for extract_fuzz: small archives with folder members, stored and
deflated members, extended timestamps, and the hostile shapes the engine refuses.

Usage: make_extract_seeds.py OUTPUT_FOLDER
"""
import io
import os
import struct
import sys
import zipfile


def archive(members, compression=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as z:
        for name, data, attributes in members:
            info = zipfile.ZipInfo(name, (2020, 6, 15, 12, 34, 56))
            info.external_attr = attributes
            info.compress_type = compression
            info.extra = struct.pack("<HHBI", 0x5455, 5, 1, 1592224496)
            z.writestr(info, data)
    return out.getvalue()


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "folders.zip": archive([("dir/", b"", 0x10), ("dir/a.txt", b"alpha" * 20, 0), ("dir/sub/", b"", 0x41ED0000),
                                ("dir/sub/b.txt", b"beta", 0)]),
        "stored.zip": archive([("a", b"stored bytes", 0), ("b", b"", 0)], zipfile.ZIP_STORED),
        "gbk.zip": archive([("\u4e2d\u6587.txt", b"zh", 0)]),
        "traversal.zip": archive([("ok", b"1", 0), ("../escape", b"2", 0), ("C:/x", b"3", 0)]),
        "missing-folder.zip": archive([("first", b"1", 0), ("missing/second", b"2", 0)]),
    }
    bomb = archive([("bomb", b"\0" * 100000, 0)])
    seeds["bomb.zip"] = bomb
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
