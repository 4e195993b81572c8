#!/usr/bin/env python3
"""Checks that the includes between the folders of src/ run downward only.

The stub's layers, lowest first: package < (target, install) < window < app. A folder may
include its own headers and those of the folders listed for it below; an entry with a "/"
allows only the matching files of that folder. The packer builds on the package and on the
extraction engine and name rules, never on the installer's window or application.

Also, a portable file (neither *_win32.* nor *_posix.*) includes no platform header, so that
the logic builds and is tested natively.

Usage: check-layers.py [SRC_DIR]    (exit status 1 on any violation)
"""

import fnmatch
import pathlib
import re
import sys

MAY_INCLUDE = {
    "package": [],
    "target": ["package"],
    "install": ["package"],
    "window": ["package", "target", "install"],
    "app": ["package", "target", "install", "window"],
    "packer": ["package", "install/extract_*", "install/zip_*", "install/owned_descriptor_posix.h"],
}

SOURCE_SUFFIXES = {".h", ".cpp", ".c", ".rc"}
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLE_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
WINDOWS_HEADERS = re.compile(
    r"^(windows|winbase|winuser|winreg|ole2|objbase|objidl|oleauto|shlobj|shellapi|shldisp|exdisp|"
    r"servprov|commctrl|tlhelp32|psapi|io)\.h$",
    re.IGNORECASE,
)
POSIX_HEADERS = re.compile(r"^(unistd|fcntl|iconv|sys/.*|dirent|pthread)\.h$")


def is_platform_file(name):
    stem = name.rsplit(".", 1)[0]
    return stem.endswith("_win32") or stem.endswith("_posix")


def allows(folder, included):
    """True when a file of `folder` may include the header `included` ("folder/file.h")."""
    included_folder = included.split("/", 1)[0]
    if included_folder == folder:
        return True
    for entry in MAY_INCLUDE[folder]:
        if "/" in entry:
            if fnmatch.fnmatchcase(included, entry):
                return True
        elif entry == included_folder:
            return True
    return False


def check(src):
    problems = []
    files = 0
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in MAY_INCLUDE:
            problems.append(f"{folder.relative_to(src.parent)}: a folder that the layer table in {pathlib.Path(__file__).name} does not name")
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            files += 1
            portable = not is_platform_file(path.name)
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                where = f"{path.relative_to(src.parent)}:{number}"
                quoted = QUOTED_INCLUDE.match(line)
                if quoted:
                    included = quoted.group(1)
                    included_folder = included.split("/", 1)[0]
                    if "/" not in included or included_folder not in MAY_INCLUDE:
                        problems.append(f'{where}: includes "{included}", which names no folder of src/')
                    elif not allows(folder.name, included):
                        allowed = ", ".join(MAY_INCLUDE[folder.name]) or "nothing but its own folder"
                        problems.append(
                            f'{where}: includes "{included}", but {folder.name} may include only: {allowed}'
                        )
                    elif portable and is_platform_file(pathlib.PurePosixPath(included).name):
                        problems.append(f'{where}: a portable file includes the platform header "{included}"')
                angle = ANGLE_INCLUDE.match(line)
                if angle and portable:
                    header = angle.group(1)
                    if WINDOWS_HEADERS.match(header) or POSIX_HEADERS.match(header):
                        problems.append(f"{where}: a portable file includes the platform header <{header}>")
    return files, problems


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src")
    files, problems = check(src)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layers of src/ "
              "(package < target, install < window < app; the packer: package and the extraction engine)")
        return 1
    print(f"{files} files of src/: every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
