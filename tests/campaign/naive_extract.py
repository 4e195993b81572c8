#!/usr/bin/env python3
"""naive_extract.py ARCHIVE DESTINATION: the control for the hostile-archive runner. Extracts
like a careless tool (names joined to the destination as they stand, sizes and CRCs trusted
to zipfile, links not looked at), so that the runner shows it would catch a real escape."""
import os
import sys
import zipfile

archive, dest = sys.argv[1:]
try:
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            path = os.path.join(dest, info.filename.replace("\\", "/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(z.read(info))
    print(1)
except Exception:
    print(0)
