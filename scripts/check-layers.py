#!/usr/bin/env python3
"""Checks that the includes and the links between the folders of src/ run downward only.

The stub's layers, lowest first: package < archive < (target, install) < window < app. A folder
may include its own headers and those of the folders listed for it below, and its libraries
link only the libraries of those folders (src/<folder>/CMakeLists.txt). The packer builds on the
package and the archive layers, never on the installer's steps, window or application.

A portable file (neither *_win32.* nor *_posix.*) includes no platform header and tests no
platform macro, so that the logic builds and is tested natively; a portable library
(gbsetup_<folder>) links no *_win32 library.

Usage: check-layers.py [SRC_DIR]    (exit status 1 on any violation)
"""

import pathlib
import re
import sys

MAY_INCLUDE = {
    "package": [],
    "archive": ["package"],
    "target": ["package", "archive"],
    "install": ["package", "archive"],
    "window": ["package", "archive", "target", "install"],
    "app": ["package", "archive", "target", "install", "window"],
    "packer": ["package", "archive"],
}
# Folders whose one library is built of the portable files and the platform's own.
PLATFORM_BUILT = {"packer"}

SOURCE_SUFFIXES = {".h", ".cpp", ".c", ".rc"}
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLE_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
WINDOWS_HEADERS = re.compile(
    r"^(windows|windef|winbase|winuser|wingdi|winreg|winnt|winerror|winnls|winver|winsvc|wincrypt|wintrust|"
    r"winternl|winioctl|winsock2?|ws2tcpip|wininet|winhttp|ntstatus|ole2|olectl|objbase|objidl|oleauto|oaidl|ocidl|"
    r"unknwn|shlobj|shobjidl|shellapi|shldisp|shlwapi|shtypes|knownfolders|propkey|propvarutil|exdisp|mshtml|"
    r"urlmon|servprov|commctrl|commdlg|richedit|uxtheme|dwmapi|gdiplus|mmsystem|tlhelp32|psapi|aclapi|accctrl|sddl|"
    r"lm|lmcons|userenv|wtsapi32|dbghelp|imagehlp|setupapi|softpub|mscat|versionhelpers|processthreadsapi|"
    r"synchapi|fileapi|handleapi|memoryapi|libloaderapi|io|direct|process|conio|tchar|malloc)\.h$",
    re.IGNORECASE,
)
POSIX_HEADERS = re.compile(
    r"^(unistd|fcntl|iconv|dirent|pthread|dlfcn|pwd|grp|termios|poll|spawn|syslog|netdb|sched|semaphore|utime|"
    r"wordexp|glob|fnmatch|libgen|langinfo|err|getopt|sys/.*|netinet/.*|arpa/.*)\.h$"
)
PLATFORM_MACRO = re.compile(
    r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__MINGW32__|__MINGW64__|_MSC_VER|__CYGWIN__|__linux__|"
    r"__unix__|__APPLE__)\b"
)
CMAKE_CALL = re.compile(r"\b(gbsetup_subsystem|target_link_libraries)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)", re.S)
CMAKE_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "GBK_TEXTS"}
OUR_LIBRARY = re.compile(r"^gbsetup_(\w+?)(_win32)?$")


def is_platform_file(name):
    stem = name.rsplit(".", 1)[0]
    return stem.endswith("_win32") or stem.endswith("_posix")


def allows(folder, included_folder):
    return included_folder == folder or included_folder in MAY_INCLUDE[folder]


def check_include(folder, portable, included, where):
    """The problems of one quoted include in a file of `folder`."""
    parts = included.split("/")
    if included.startswith("/") or ".." in parts or "." in parts:
        return [f'{where}: includes "{included}": name a header from src/, without "." or ".." levels']
    if len(parts) < 2 or parts[0] not in MAY_INCLUDE:
        return [f'{where}: includes "{included}", which names no folder of src/']
    if not allows(folder, parts[0]):
        allowed = ", ".join(MAY_INCLUDE[folder]) or "nothing but its own folder"
        return [f'{where}: includes "{included}", but {folder} may include only: {allowed}']
    if portable and is_platform_file(parts[-1]):
        return [f'{where}: a portable file includes the platform header "{included}"']
    return []


def check_angle_include(portable, header, where):
    if header.split("/", 1)[0] in MAY_INCLUDE:
        return [f'{where}: includes <{header}>: our own headers are included in quotes, "{header}"']
    if portable and (WINDOWS_HEADERS.match(header) or POSIX_HEADERS.match(header) or
                     is_platform_file(header.rsplit("/", 1)[-1])):
        return [f"{where}: a portable file includes the platform header <{header}>"]
    return []


def check_sources(src, folder):
    problems = []
    files = 0
    for path in sorted(folder.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        files += 1
        portable = not is_platform_file(path.name)
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            where = f"{path.relative_to(src.parent)}:{number}"
            quoted = QUOTED_INCLUDE.match(line)
            if quoted:
                problems += check_include(folder.name, portable, quoted.group(1), where)
            angle = ANGLE_INCLUDE.match(line)
            if angle:
                problems += check_angle_include(portable, angle.group(1), where)
            if portable and PLATFORM_MACRO.match(line):
                problems.append(f"{where}: a portable file tests a platform macro; the platform's code goes "
                                "in a *_win32 or *_posix file")
    return files, problems


def cmake_links(text):
    """(library, linked) pairs of one CMakeLists.txt: who links what, among our libraries."""
    text = re.sub(r"#[^\n]*", "", text)
    links = []
    for call, body in CMAKE_CALL.findall(text):
        words = [re.sub(r"^\$<TARGET_NAME_IF_EXISTS:([^>]+)>$", r"\1", w) for w in body.split()]
        words = [w for w in words if w not in CMAKE_KEYWORDS]
        if not words:
            continue
        if call == "target_link_libraries":
            links += [(words[0], w) for w in words[1:]]
            continue
        name, section = words[0], None
        for word in words[1:]:
            if word in ("LIBS", "NATIVE_LIBS", "WIN32_LIBS"):
                section = word
            elif section:
                library = f"gbsetup_{name}_win32" if section == "WIN32_LIBS" else f"gbsetup_{name}"
                links.append((library, word))
    return links


def check_links(src, folder):
    cmake = folder / "CMakeLists.txt"
    if not cmake.is_file():
        return []
    problems = []
    where = cmake.relative_to(src.parent)
    for library, linked in cmake_links(cmake.read_text(encoding="utf-8")):
        target = OUR_LIBRARY.match(linked)
        if not target:
            continue
        linked_folder = target.group(1)
        if linked_folder not in MAY_INCLUDE:
            problems.append(f"{where}: {library} links {linked}, which names no folder of src/")
        elif not allows(folder.name, linked_folder):
            allowed = ", ".join(MAY_INCLUDE[folder.name]) or "nothing but its own folder"
            problems.append(f"{where}: {library} links {linked}, but {folder.name} may use only: {allowed}")
        elif target.group(2) and library == f"gbsetup_{folder.name}" and folder.name not in PLATFORM_BUILT:
            problems.append(f"{where}: the portable library {library} links the Windows library {linked}")
    return problems


def check(src):
    problems = []
    files = 0
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in MAY_INCLUDE:
            problems.append(f"{folder.relative_to(src.parent)}: a folder that the layer table in {pathlib.Path(__file__).name} does not name")
            continue
        folder_files, folder_problems = check_sources(src, folder)
        files += folder_files
        problems += folder_problems + check_links(src, folder)
    return files, problems


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src")
    files, problems = check(src)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) or link(s) against the layers of src/ "
              "(package < archive < target, install < window < app; the packer: package and archive)")
        return 1
    print(f"{files} files of src/: every include and link runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
