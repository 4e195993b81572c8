#!/usr/bin/env bash
# hostile_archives.sh native EXTRACTOR | wine EXTRACTOR.exe | control
# Writes the hostile-archive corpus and runs the extraction engine over it: natively through
# EXTRACTOR (hostile_extract of a native tree), or the Win32 engine under Wine through EXTRACTOR.exe
# (hostile_extract_win32 of an x86_64 tree).
# control runs a careless extractor instead and passes only if the runner catches its escapes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=$(mktemp -d /tmp/gbsetup-hostile.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The control's escapes carry a name of their own, apart from a real run's at the same time.
tag=gbsetup-escape; [ "${1:-}" = control ] && tag=gbsetup-careless-escape
python3 "$here/make_hostile_archives.py" "$work/corpus" $tag >/dev/null
case $1 in
  native)
    python3 "$here/run_hostile_archives.py" "$work/corpus" "$work/sandbox" -- "$2" ;;
  wine)
    . "$repo/scripts/wine-env.sh"
    gbsetup_wine_ready
    python3 "$here/run_hostile_archives.py" "$work/corpus" "$work/sandbox" --wine -- \
      "$repo/scripts/wine-run.sh" "$(realpath "$2")" ;;
  control)
    status=0
    python3 "$here/run_hostile_archives.py" "$work/corpus" "$work/sandbox" -- python3 "$here/naive_extract.py" \
      >"$work/control.log" || status=$?
    find / -xdev -name "$tag-*" ! -path "$work/*" -delete 2>/dev/null || true
    grep '^hostile archives' "$work/control.log"
    grep -q 'outside the destination: [1-9]' "$work/control.log" && [ $status -eq 1 ] ||
      { echo "FAIL: the runner did not catch the careless extractor"; cat "$work/control.log"; exit 1; }
    echo "control: the careless extractor's escapes were caught" ;;
  *) echo "usage: hostile_archives.sh native EXTRACTOR | wine EXTRACTOR.exe | control" >&2; exit 2 ;;
esac
