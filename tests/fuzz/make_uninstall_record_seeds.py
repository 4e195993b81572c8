#!/usr/bin/env python3
"""make_uninstall_record_seeds.py OUTDIR: seeds for uninstall_record_fuzz: sound records (GBK
names, a shortcut, files and folders), one without a shortcut, and damaged and hostile ones."""
import hashlib
import os
import struct
import sys


def text(b):
    return struct.pack("<H", len(b)) + b


def record(name=b"Tool", folder=b"D:\\Games\\", processes=b"tool.exe", link=b"", target=b"",
           files=(), folders=(), version=1):
    body = b"".join(text(t) for t in (name, folder, processes, link, target))
    for entries in (files, folders):
        body += struct.pack("<I", len(entries)) + b"".join(text(e) for e in entries)
    return b"GBUR" + struct.pack("<HI", version, len(body)) + hashlib.md5(body).digest() + body


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    gbk = lambda s: s.encode("gbk")
    seeds = {
        "sound": record(gbk("测试软件"), gbk("D:\\游戏 目录\\"), b"a.exe|b.exe",
                        gbk("C:\\Users\\Public\\Desktop\\测试软件.lnk"), gbk("测试软件\\a.exe"),
                        [gbk("测试软件\\a.exe"), gbk("测试软件\\data\\b.dat")], [gbk("测试软件"), gbk("测试软件\\data")]),
        "bare": record(folder=b"C:\\"),
        "parent": record(files=[b"..\\x.dll"]),
        "later": record(version=2),
        "cut": record(files=[b"a.txt"])[:-3],
    }
    # The fuzz target also reads each input as a record's body behind a sound header.
    seeds.update({"body-" + name: data[26:] for name, data in list(seeds.items())})
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
