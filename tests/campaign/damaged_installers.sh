#!/usr/bin/env bash
# damaged_installers.sh DAMAGER COUNT [STUB]: the damaged-installer campaign on the package
# reader: an installer made from STUB (by default a stand-in PE image) with a 300 KB archive,
# damaged COUNT times by DAMAGER (tests/campaign/damaged_installers.cpp).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
damager=$1 count=$2
work=$(mktemp -d /tmp/gbsetup-damaged-native.XXXXXX)
trap 'rm -rf "$work"' EXIT
stub=${3:-$work/stand-in.exe}
[ $# -ge 3 ] || python3 "$here/../support/pe_image.py" "$stub"
python3 - "$work/app.zip" <<'PY'
import random, sys, zipfile
rng = random.Random(7)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("app/", b"")
    z.writestr("app/program.exe", rng.randbytes(1 << 18))
    z.writestr("app/readme.txt", "readme " * 5000)
PY
python3 "$here/../e2e/make_installer.py" "$stub" "$work/setup.exe" --archive "$work/app.zip" \
  --field softwareName=示例 --field licenceTitle=许可协议 --field errorWebPage=https://example.com/help >/dev/null
"$damager" "$work/setup.exe" "$count" "${GBSETUP_DAMAGE_SEED:-20261213}"
