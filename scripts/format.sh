#!/usr/bin/env bash
# format.sh [--check]: formats the C++ sources under src, tests, bench and example with the
# style in .clang-format. --check changes nothing: it lists the files a format would change,
# with the number of lines, and fails when there are any.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
mapfile -t files < <(find src tests bench example -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ "${1:-}" != --check ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
changed_files=0 changed_lines=0
for f in "${files[@]}"; do
  lines=$(clang-format --style=file "$f" | diff -U0 "$f" - | grep -c '^-[^-]' || true)
  if [ "$lines" -gt 0 ]; then
    echo "$f: $lines lines"
    changed_files=$((changed_files + 1)) changed_lines=$((changed_lines + lines))
  fi
done
echo "format: $changed_files of ${#files[@]} files would change ($changed_lines lines)"
[ $changed_files -eq 0 ]
