#!/usr/bin/env python3
"""make_package_seeds.py OUTDIR: a few sound and damaged packages as seeds for package_fuzz."""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
maker = os.path.join(here, "..", "e2e", "make_installer.py")
with tempfile.TemporaryDirectory() as tmp:
    stub = os.path.join(tmp, "empty")
    open(stub, "wb").close()
    archive = os.path.join(tmp, "archive")
    with open(archive, "wb") as f:
        f.write(b"PK\x03\x04" + bytes(range(256)))
    cases = {
        "full": ["--archive", archive, "--field", "softwareName=示例", "--field", "licenceTitle=许可",
                 "--field", "desktopShortcut=a\\b.exe|名|说明", "--field", "processesToEnd=a.exe,b.exe"],
        "no-archive": ["--field", "softwareName=x"],
        "flipped": ["--archive", archive, "--flip", "30"],
    }
    for name, args in cases.items():
        subprocess.run([sys.executable, maker, stub, os.path.join(out, name)] + args, check=True,
                       stdout=subprocess.DEVNULL)
