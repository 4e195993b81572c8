#!/usr/bin/env python3
"""Writes a seed corpus for extract_fuzz: small archives with folder members, stored, deflated
and LZMA members, solid members, extended timestamps, and the hostile shapes the engine refuses.

Usage: make_extract_seeds.py OUTPUT_FOLDER
"""
import io
import lzma
import os
import struct
import sys
import zipfile
import zlib

METHOD_LZMA = 14
METHOD_SOLID = 0x4753
LZMA2_8MIB = 22  # the LZMA2 dictionary property of 8 MiB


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


def raw_zip(members):
    """members: (name, method, flags, data, stored, size, crc); size and crc None: the data's."""
    out, central = bytearray(), bytearray()
    for name, method, flags, data, stored, size, crc in members:
        name = name.encode()
        size = len(data) if size is None else size
        crc = zlib.crc32(data) if crc is None else crc
        fields = struct.pack("<HHHHIIIHH", flags, method, 0, 0x50CF, crc, len(stored), size, len(name), 0)
        central += struct.pack("<IHH", 0x02014B50, 63, 63) + fields + struct.pack("<HHHII", 0, 0, 0, 0, len(out))
        central += name
        out += struct.pack("<IH", 0x04034B50, 63) + fields + name + stored
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central), len(out), 0)
    return bytes(out + central + end)


def lzma_member_data(data, dictionary=1 << 16):
    """ZIP method 14's data: version, properties' size, properties, stream with its end marker."""
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": dictionary}]
    properties = lzma._encode_filter_properties(filters[0])
    stream = lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)
    return bytes([5, 4]) + struct.pack("<H", len(properties)) + properties + stream


def lzma_members():
    text = b"".join(b"line %d\n" % (i * 7919 % 100003) for i in range(4000))
    good = lzma_member_data(text)
    huge_dictionary = good[:5] + struct.pack("<I", 1 << 30) + good[9:]
    def member(stored, size=None, crc=None, name="t.txt", data=text):
        return (name, METHOD_LZMA, 2, data, stored, size, crc)
    return {
        "lzma.zip": raw_zip([member(good), member(lzma_member_data(b""), name="empty", data=b"")]),
        "lzma-truncated.zip": raw_zip([member(good[:-12])]),
        "lzma-properties-size.zip": raw_zip([member(good[:2] + b"\x04\x00" + good[4:])]),
        "lzma-properties.zip": raw_zip([member(good[:4] + b"\xe1" + good[5:])]),
        "lzma-dictionary.zip": raw_zip([member(huge_dictionary), member(huge_dictionary, size=9 << 20)]),
        "lzma-past-size.zip": raw_zip([member(good, size=len(text) - 100, crc=zlib.crc32(text[:-100]))]),
        "lzma-trailing.zip": raw_zip([member(good + b"tail")]),
    }


def solid_members():
    """Solid parts: the first an LZMA2 stream's chunks (its end byte taken off), the next ones
    uncompressed chunks that continue its dictionary, the last with the end byte."""
    first = b"".join(b"record %d;" % i for i in range(3000))
    chunks = lzma.compress(first, format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA2, "dict_size": 8 << 20}])
    assert chunks[-1] == 0
    second, third = b"continued " * 50, b"the end"
    def stored_chunk(data):
        return b"\x02" + struct.pack(">H", len(data) - 1) + data
    parts = [(first, bytes([LZMA2_8MIB]) + chunks[:-1]), (second, bytes([LZMA2_8MIB]) + stored_chunk(second)),
             (third, bytes([LZMA2_8MIB]) + stored_chunk(third) + b"\0")]
    def member(name, part, size=None):
        return (name, METHOD_SOLID, 0, part[0], part[1], size, None)
    a, b, c = (member(n, p) for n, p in zip("abc", parts))
    return {
        "solid.zip": raw_zip([a, b, c]),
        "solid-out-of-order.zip": raw_zip([b, a, c]),
        "solid-after-end.zip": raw_zip([a, b, c, member("d", parts[1])]),
        "solid-unended.zip": raw_zip([a, b]),
        "solid-sizes.zip": raw_zip([a, member("b", parts[1], size=len(second) + 7), c]),
        "solid-longer.zip": raw_zip([a, b, member("c", (third, parts[2][1][:-1] + stored_chunk(b"more") + b"\0"))]),
        "solid-dictionary.zip": raw_zip([member("a", (first, b"\x28" + parts[0][1][1:]), size=9 << 20), b, c]),
    }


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
    seeds["lzma-other-writer.zip"] = archive([("a.txt", b"alpha " * 300, 0), ("b", b"", 0)], zipfile.ZIP_LZMA)
    seeds.update(lzma_members())
    seeds.update(solid_members())
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
