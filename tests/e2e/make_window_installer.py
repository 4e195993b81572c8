#!/usr/bin/env python3
"""Writes an installer with the bundled example's texts, icon and cover and an archive that
holds PROGRAM as Example\\example.exe, for the end-to-end run of the window. Each NAME=TEXT
sets one more text field, such as errorWebPage=https://example.invalid/.

make_window_installer.py STUB PROGRAM OUT [NAME=TEXT]..."""
import io
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_installer import FIELDS, NAMES, digest, section  # noqa: E402

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "example")


def example_bytes(name: str) -> bytes:
    with open(os.path.join(EXAMPLE, name), "rb") as f:
        return f.read()


def main() -> None:
    stub, program, out = sys.argv[1:4]
    extra = dict(item.split("=", 1) for item in sys.argv[4:])
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Example/", b"")
        z.write(program, "Example/example.exe")
    texts = {
        "licenceTitle": "示例程序 许可协议",
        "licenceText": example_bytes("licence.txt").decode("utf-8"),
        "installTitle": "安装示例程序",
        "installText": example_bytes("install.txt").decode("utf-8"),
        "runAfterInstall": "Example\\example.exe",
        "desktopShortcut": "Example\\example.exe",
        "softwareName": "示例程序",
        **extra,
    }
    values = {name: texts.get(name, "").replace("\r\n", "\n").replace("\n", "\r\n").encode("gbk") for name in NAMES}
    values["archiveBytes"] = archive.getvalue()
    values["iconBytes"] = example_bytes("art/icon.ico")
    values["coverBytes"] = example_bytes("art/cover.bmp")
    data = b"".join(section(f, values[n]) for f, n in zip(FIELDS, NAMES))
    package = section("安装数据", data) + section("完整性校验", digest(data).encode())
    with open(stub, "rb") as f:
        image = f.read()
    with open(out, "wb") as f:
        f.write(image + package)


if __name__ == "__main__":
    main()
