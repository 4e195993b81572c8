#!/usr/bin/env python3
"""make_options_seeds.py OUTDIR: seeds for options_fuzz: installer options, sound, damaged and
of a later format, and small PE images with and without resources (an icon group, named
RCDATA entries, options of their own)."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pe_image import pe  # noqa: E402


def text(b):
    return struct.pack("<H", len(b)) + b


def options(uninstaller=1, unattended=1, publisher=b"", version=b"", link=b"", format_version=1):
    values = bytes([uninstaller, unattended]) + text(publisher) + text(version) + text(link)
    return b"GBOP" + struct.pack("<HI", format_version, len(values)) + values


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    icon_image = bytes(40)
    group = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHIH", 16, 16, 0, 0, 1, 32, len(icon_image), 1)
    seeds = {
        "options-small": options(1, 0, b"AB", b"", b"h"),
        "options-full": options(0, 1, "示例公司".encode("gbk"), b"2.0.1", b"https://gbsetup.invalid/cover"),
        "options-later-format": options(format_version=2),
        "options-flag-2": options(uninstaller=2),
        "options-cut": options(publisher=b"publisher")[:-3],
        "pe-bare": pe(),
        "pe-icon": pe({3: {1: {0x409: icon_image}}, 14: {"DEFAULT_ICON": {0x409: group}}}),
        "pe-options": pe({10: {"AAA": {0x409: b"first"}, "GBSETUP_OPTIONS": {0: options(publisher=b"p")},
                               "ZZZ": {0x409: b"last"}},
                          3: {1: {0x409: icon_image}}, 14: {"DEFAULT_ICON": {0x409: group}}}),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


main()
