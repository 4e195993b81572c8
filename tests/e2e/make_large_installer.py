#!/usr/bin/env python3
"""Writes a large installer without holding it in memory: the bundled example's texts, icon and
cover, and an archive that holds PROGRAM as Example\\example.exe and MB megabytes as
Example\\filler.bin: random bytes, stored; or, with COMPRESSION "lzma" or "solid", bytes of
16 letters, an LZMA member (ZIP method 14) or one solid member (a whole LZMA2 stream), both with
the 8 MiB dictionary the installer allows, and the program an LZMA member. The installer is written and hashed piece by piece.

make_large_installer.py STUB PROGRAM OUT MB [stored|lzma|solid]"""
import hashlib
import lzma
import os
import struct
import sys
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_installer import FIELDS, NAMES, digest_of_md5, section  # noqa: E402
from make_window_installer import example_bytes  # noqa: E402

CHUNK = 1 << 20


METHOD_SOLID = 0x4753
LZMA2_8MIB = 22
DICTIONARY = 8 << 20


def letters() -> bytes:
    """A megabyte that LZMA halves: random letters of an alphabet of 16."""
    return bytes(b"abcdefghijklmnop"[b & 15] for b in os.urandom(CHUNK))


def write_solid_member(z: zipfile.ZipFile, path: str, name: str, megabytes: int) -> None:
    """Appends one solid member holding a whole LZMA2 stream, written by hand (zipfile does
    not know the method), its data compressed into a side file first."""
    compressor = lzma.LZMACompressor(lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA2, "preset": 1,
                                                               "dict_size": DICTIONARY}])
    crc, side = 0, path + ".solid"
    with open(side, "wb") as out:
        out.write(bytes([LZMA2_8MIB]))
        for _ in range(megabytes):
            piece = letters()
            crc = zlib.crc32(piece, crc)
            out.write(compressor.compress(piece))
        out.write(compressor.flush())
    stored = os.path.getsize(side)
    z.fp.seek(0, 2)
    offset = z.fp.tell()
    info = zipfile.ZipInfo(name)
    info.compress_type, info.CRC, info.compress_size, info.file_size = 0, crc, stored, megabytes * CHUNK
    info.header_offset = offset
    header = info.FileHeader()
    header = header[:8] + struct.pack("<H", METHOD_SOLID) + header[10:]  # the method, behind zipfile's back
    z.fp.write(header)
    with open(side, "rb") as data:
        while piece := data.read(CHUNK):
            z.fp.write(piece)
    os.remove(side)
    info.compress_type = METHOD_SOLID
    z.filelist.append(info)
    z.NameToInfo[name] = info
    z.start_dir = z.fp.tell()


def write_archive(path: str, program: str, megabytes: int, compression: str) -> None:
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("Example/", b"")
        z.write(program, "Example/example.exe", zipfile.ZIP_DEFLATED if compression == "stored" else zipfile.ZIP_LZMA)
        if compression == "solid":
            write_solid_member(z, path, "Example/filler.bin", megabytes)
            return
        info = zipfile.ZipInfo("Example/filler.bin")
        info.compress_type = zipfile.ZIP_LZMA if compression == "lzma" else zipfile.ZIP_STORED
        with z.open(info, "w") as f:
            for _ in range(megabytes):
                f.write(letters() if compression == "lzma" else os.urandom(CHUNK))


def main() -> None:
    stub, program, out, megabytes = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    compression = sys.argv[5] if len(sys.argv) > 5 else "stored"
    texts = {
        "licenceTitle": "示例程序 许可协议",
        "licenceText": example_bytes("licence.txt").decode("utf-8"),
        "installTitle": "安装示例程序",
        "installText": example_bytes("install.txt").decode("utf-8"),
        "runAfterInstall": "Example\\example.exe",
        "desktopShortcut": "Example\\example.exe",
        "softwareName": "示例程序",
    }
    values = {name: texts.get(name, "").replace("\r\n", "\n").replace("\n", "\r\n").encode("gbk") for name in NAMES}
    values["iconBytes"] = example_bytes("art/icon.ico")
    values["coverBytes"] = example_bytes("art/cover.bmp")
    with tempfile.TemporaryDirectory() as work:
        archive = os.path.join(work, "archive.zip")
        write_archive(archive, program, megabytes, compression)
        md5 = hashlib.md5()
        with open(out, "wb") as f:
            with open(stub, "rb") as s:
                f.write(s.read())
            f.write("<安装数据>".encode("gbk"))

            def data(piece: bytes) -> None:
                md5.update(piece)
                f.write(piece)

            archive_open, archive_close = section(FIELDS[0], b"").split(b"><", 1)
            data(archive_open + b">")
            with open(archive, "rb") as a:
                while piece := a.read(CHUNK):
                    data(piece)
            data(b"<" + archive_close)
            for field, name in zip(FIELDS[1:], NAMES[1:]):
                data(section(field, values[name]))
            f.write("</安装数据>".encode("gbk"))
            f.write(section("完整性校验", digest_of_md5(md5.hexdigest()).encode()))


if __name__ == "__main__":
    main()
