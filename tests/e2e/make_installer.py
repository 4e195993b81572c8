#!/usr/bin/env python3
"""Writes an installer from a stub and field values, independently of the packer, so that
end-to-end tests can also make packages that the packer refuses to write.

make_installer.py STUB OUT [--field NAME=UTF8TEXT]... [--archive FILE] [--flip OFFSET] [--no-archive]
--flip changes one byte of the install data's value at OFFSET (after the digest is computed)."""
import argparse
import hashlib

PREFIX = "安装数据完整性校验前缀/gbsetup-install-package/md5-chain/format-0001/2026-12-13".encode("gbk")
FIELDS = ["安装程序文件", "许可协议标题", "许可协议内容", "安装协议标题", "安装协议内容", "软件图标",
          "软件封面", "安装后运行", "安装前结束进程", "创建桌面快捷方式", "软件名称", "安装出错打开指定网页"]
NAMES = ["archiveBytes", "licenceTitle", "licenceText", "installTitle", "installText", "iconBytes",
         "coverBytes", "runAfterInstall", "processesToEnd", "desktopShortcut", "softwareName", "errorWebPage"]


def digest(data: bytes) -> str:
    return digest_of_md5(hashlib.md5(data).hexdigest())


def digest_of_md5(h1: str) -> str:
    """The package digest, from the hexadecimal MD5 of the install data."""
    b1 = PREFIX + (h1 + h1[-6:]).encode()
    h2 = hashlib.md5(b1).hexdigest()
    h3 = hashlib.md5(b1 + (h2 + h2).encode()).hexdigest()
    return h1[-6:] + h2[-10:] + h3 + h3[-6:]


def section(name: str, value: bytes) -> bytes:
    return b"<" + name.encode("gbk") + b">" + value + b"</" + name.encode("gbk") + b">"


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("stub")
    ap.add_argument("out")
    ap.add_argument("--field", action="append", default=[])
    ap.add_argument("--archive")
    ap.add_argument("--flip", type=int)
    args = ap.parse_args()
    values = {name: b"" for name in NAMES}
    if args.archive:
        values["archiveBytes"] = open(args.archive, "rb").read()
    for item in args.field:
        name, text = item.split("=", 1)
        values[name] = text.encode("gbk")
    data = b"".join(section(f, values[n]) for f, n in zip(FIELDS, NAMES))
    stored = digest(data).encode()
    if args.flip is not None:
        data = bytearray(data)
        data[args.flip] ^= 0x01
        data = bytes(data)
    package = section("安装数据", data) + section("完整性校验", stored)
    with open(args.stub, "rb") as f:
        stub = f.read()
    with open(args.out, "wb") as f:
        f.write(stub + package)
    print(digest(data))


if __name__ == "__main__":
    main()
