"""Writes the benchmark's source tree: about 2,000 files and 200 MB of mixed text and binary.

The same seed gives the same tree, so figures from different runs compare."""
import os
import random
import sys

root = sys.argv[1]
target_bytes = int(sys.argv[2]) if len(sys.argv) > 2 else 200 * 1000 * 1000
files = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
rng = random.Random(20261213)

# Text: real C and C++ headers (Debian's /usr/include), taken in order; synthetic lines
# where the system has too few.
corpus = bytearray()
for folder, dirs, names in sorted(os.walk("/usr/include")):
    dirs.sort()
    for name in sorted(names):
        if name.endswith((".h", ".hpp", ".tcc")) and len(corpus) < 120 * 1000 * 1000:
            with open(os.path.join(folder, name), "rb") as f:
                corpus += f.read()
while len(corpus) < 1000 * 1000:
    corpus += b"    int value = compute(buffer, length); /* synthetic text */\n"
text_position = 0


def text_bytes(n):
    global text_position
    out = bytearray()
    while len(out) < n:
        take = min(n - len(out), len(corpus) - text_position)
        out += corpus[text_position:text_position + take]
        text_position = (text_position + take) % len(corpus)
    return bytes(out)


def binary_bytes(n):
    """Like a program or a database: runs of structure between stretches of noise."""
    out = bytearray()
    while len(out) < n:
        if rng.random() < 0.5:
            base = rng.randrange(1 << 24)
            out += b"".join((base + i * 4).to_bytes(4, "little") + b"\0\0\x01\0" for i in range(256))
        else:
            out += rng.randbytes(rng.choice([512, 2048, 4096]))
    return bytes(out[:n])


kinds = [("txt", text_bytes, 0.45), ("dll", binary_bytes, 0.35), ("dat", rng.randbytes, 0.20)]
average = target_bytes // files
written = 0
for i in range(files):
    name, make, _ = rng.choices(kinds, weights=[k[2] for k in kinds])[0]
    size = max(1, min(int(rng.expovariate(1 / average)), 8 * average))
    if i == files - 1:
        size = max(1, target_bytes - written)
    folder = os.path.join(root, "part%02d" % (i % 40), "sub%d" % (i % 7))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%04d.%s" % (i, name)), "wb") as f:
        f.write(make(size))
    written += size
