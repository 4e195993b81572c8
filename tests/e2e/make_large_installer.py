#!/usr/bin/env python3
"""Writes a large installer without holding it in memory: the bundled example's texts, icon and
cover, and an archive that holds PROGRAM as Example\\example.exe and MB megabytes of random bytes,
stored, as Example\\filler.bin. The installer is written and hashed piece by piece.

make_large_installer.py STUB PROGRAM OUT MB"""
import hashlib
import os
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_installer import FIELDS, NAMES, digest_of_md5, section  # noqa: E402
from make_window_installer import example_bytes  # noqa: E402

CHUNK = 1 << 20


def write_archive(path: str, program: str, megabytes: int) -> None:
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("Example/", b"")
        z.write(program, "Example/example.exe", zipfile.ZIP_DEFLATED)
        with z.open(zipfile.ZipInfo("Example/filler.bin"), "w") as f:
            for _ in range(megabytes):
                f.write(os.urandom(CHUNK))


def main() -> None:
    stub, program, out, megabytes = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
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
        write_archive(archive, program, megabytes)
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
