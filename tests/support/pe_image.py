#!/usr/bin/env python3
"""The PE image builder of the test scripts: small, well-formed PE32 images standing in for the
stub, with or without a resource section.

As a program: pe_image.py OUT writes the bare image (one code section, no resources), which the
package reader and the packer take as a stub, so that benchmarks and native campaigns can make
installers without a Windows build. As a module: pe(tree) and resources(rva, tree)."""
import struct
import sys


def align(n, a):
    return (n + a - 1) // a * a


def resources(rva, tree):
    """The bytes of a resource section at `rva` for {type: {name: {language: data}}}; names
    are ints or strings. Directories first, then names, then data entries, then the data."""
    # Lay out directories breadth-first, remembering each one's offset.
    order, queue = [], [tree]
    while queue:
        node = queue.pop(0)
        order.append(node)
        for key in sorted(node, key=lambda k: (isinstance(k, int), k)):
            if isinstance(node[key], dict):
                queue.append(node[key])
    offsets, at = {}, 0
    for node in order:
        offsets[id(node)] = at
        at += 16 + 8 * len(node)
    name_offsets = {}
    for node in order:
        for key in node:
            if isinstance(key, str) and key not in name_offsets:
                name_offsets[key] = at
                at += 2 + 2 * len(key)
    at = align(at, 4)
    leaf_nodes = [(node, key) for node in order for key in node if not isinstance(node[key], dict)]
    entry_at = at
    at = align(at + 16 * len(leaf_nodes), 8)
    out = bytearray(at)
    data_offsets = {}
    for i, (node, key) in enumerate(leaf_nodes):
        data = node[key]
        data_offsets[(id(node), key)] = entry_at + 16 * i
        struct.pack_into("<IIII", out, entry_at + 16 * i, rva + len(out), len(data), 0, 0)
        out += data + bytes(align(len(data), 8) - len(data))
    for node in order:
        base = offsets[id(node)]
        keys = sorted(node, key=lambda k: (isinstance(k, int), k))
        named = sum(isinstance(k, str) for k in keys)
        struct.pack_into("<IIHHHH", out, base, 0, 0, 0, 0, named, len(keys) - named)
        for i, key in enumerate(keys):
            name_field = (0x80000000 | name_offsets[key]) if isinstance(key, str) else key
            child = node[key]
            target = (0x80000000 | offsets[id(child)]) if isinstance(child, dict) else data_offsets[(id(node), key)]
            struct.pack_into("<II", out, base + 16 + 8 * i, name_field, target)
    for key, at in name_offsets.items():
        struct.pack_into("<H", out, at, len(key))
        out[at + 2:at + 2 + 2 * len(key)] = key.encode("utf-16-le")
    return bytes(out)


def pe(tree=None):
    """A PE32 image with a code section and, given a tree, a resource section after it."""
    sections = [(b".text", b"\xc3" + bytes(0x1FF), 0x60000020)]
    if tree is not None:
        sections.append((b".rsrc", resources(0x2000, tree), 0x40000040))
    raw_sizes = [align(len(d), 0x200) for _, d, _ in sections]
    size_of_image = 0x1000 + sum(align(len(d), 0x1000) for _, d, _ in sections)
    dos = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40)
    coff = struct.pack("<HHIIIHH", 0x14C, len(sections), 0, 0, 0, 0xE0, 0x0102)
    optional = bytearray(struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 14, 0, 0x200, 0, 0, 0x1000, 0x1000,
                                     0x1000, 0x400000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0, size_of_image, 0x200, 0, 2,
                                     0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16) + bytes(16 * 8))
    if tree is not None:
        struct.pack_into("<II", optional, 96 + 2 * 8, 0x2000, len(sections[1][1]))
    headers = dos + b"PE\0\0" + coff + bytes(optional)
    raw = 0x200
    for i, (name, data, flags) in enumerate(sections):
        headers += struct.pack("<8sIIIIIIHHI", name, len(data), 0x1000 * (i + 1), raw_sizes[i], raw, 0, 0, 0, 0, flags)
        raw += raw_sizes[i]
    image = headers + bytes(0x200 - len(headers))
    for (_, data, _), size in zip(sections, raw_sizes):
        image += data + bytes(size - len(data))
    return image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(pe())
