#!/usr/bin/env python3
"""make_signature_seeds.py OUTDIR: seeds for signature_fuzz: small PE images with and without
the uninstaller's signature resource (empty, carrying a record, damaged), and, when
osslsigncode and openssl are there, the same images signed, one of them twice."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pe_image import pe  # noqa: E402


def carried(tail=b"CERTDATA", md5=bytes(16), version=1):
    return b"GBUS" + struct.pack("<H", version) + md5 + struct.pack("<IIII", 0, 0x1000, len(tail), len(tail)) + tail


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    name = "GBSETUP_UNINSTALLER_SIGNATURE"
    seeds = {
        "pe-bare": pe(),
        "pe-reserved": pe({10: {name: {0: bytes(256)}}}),
        "pe-carried": pe({10: {name: {0: carried() + bytes(64)}}}),
        "pe-carried-later": pe({10: {name: {0: carried(version=2) + bytes(64)}}}),
        "carried": carried(),
    }
    for seed, data in seeds.items():
        with open(os.path.join(out, seed), "wb") as f:
            f.write(data)
    if not shutil.which("osslsigncode") or not shutil.which("openssl"):
        return
    with tempfile.TemporaryDirectory() as work:
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=seed",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        # The last one signed again with a signature nested in the first (dual signing).
        for seed, source, nest in (("pe-bare-signed", "pe-bare", []), ("pe-reserved-signed", "pe-reserved", []),
                                   ("pe-bare-dual", "pe-bare-signed", ["-nest", "-h", "sha1"])):
            signed = os.path.join(out, seed)
            if os.path.exists(signed):  # osslsigncode does not overwrite: a second run of the fuzzers
                os.remove(signed)
            subprocess.run(["osslsigncode", "sign", *nest, "-certs", cert, "-key", key, "-in",
                            os.path.join(out, source), "-out", signed], check=True, capture_output=True)


main()
