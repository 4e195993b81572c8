#!/usr/bin/env python3
"""scripts/check-layers.py on small planted trees: each planted fault fails the check, and the
sound tree it was planted in, like the project's own src/, passes."""

import pathlib
import runpy
import subprocess
import sys
import tempfile
import types
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check-layers.py"
layers = types.SimpleNamespace(**runpy.run_path(str(SCRIPT)))

SOUND = {
    "package/text.h": "#pragma once\n#include <string>\n",
    "package/handle_win32.h": "#include <windows.h>\n",
    "package/CMakeLists.txt": "gbsetup_subsystem(package GBK_TEXTS)\n",
    "archive/zip.h": '#include <cstdint>\n\n#include "package/text.h"\n',
    "archive/files_posix.cpp": '#include <fcntl.h>\n#include <sys/stat.h>\n#include "archive/zip.h"\n',
    "archive/files_win32.cpp": '#include <windows.h>\n#include "package/handle_win32.h"\n',
    "archive/CMakeLists.txt": "gbsetup_subsystem(archive LIBS gbsetup_package minizip\n"
                              "  WIN32_LIBS gbsetup_package_win32)  # not gbsetup_install\n",
    "install/step.cpp": '#include "archive/zip.h"\n#include "package/text.h"\n#if SOME_OPTION\n#endif\n',
    "install/step_win32.cpp": '#include <shlobj.h>\n#include "install/step.h"\n#ifdef _WIN32\n#endif\n',
    "install/CMakeLists.txt": "gbsetup_subsystem(install LIBS gbsetup_archive WIN32_LIBS gbsetup_archive_win32 ole32)\n",
    "target/folder.cpp": '#include "archive/zip.h"\n',
    "window/page.cpp": '#include "install/step.h"\n#include "target/folder.h"\n',
    "window/CMakeLists.txt": "gbsetup_subsystem(window LIBS gbsetup_package WIN32_LIBS gbsetup_install_win32)\n",
    "app/main_win32.cpp": '#include "window/page.h"\n',
    "app/CMakeLists.txt": "add_library(gbsetup_app STATIC a.cpp)\n"
                          "target_link_libraries(gbsetup_app PUBLIC gbsetup_package)\n"
                          "target_link_libraries(gbsetup_app_win32 PUBLIC gbsetup_app gbsetup_window_win32)\n",
    "packer/zip_writer.cpp": '#include "archive/zip.h"\n',
    "packer/files_posix.cpp": '#include <unistd.h>\n',
    "packer/CMakeLists.txt": "target_link_libraries(gbsetup_packer PUBLIC gbsetup_package\n"
                             "  $<TARGET_NAME_IF_EXISTS:gbsetup_archive> $<TARGET_NAME_IF_EXISTS:gbsetup_archive_win32>)\n",
}

# (what is planted, the file it replaces or adds, its text, a part of the problem reported)
PLANTED = [
    ("our header in angle brackets", "install/step.cpp", "#include <window/page.h>\n", "in quotes"),
    ("our own layer in angle brackets", "archive/zip.h", "#include <package/text.h>\n", "in quotes"),
    ("a path that climbs", "install/step.cpp", '#include "install/../window/page.h"\n', '".."'),
    ("a path that climbs out of src", "package/text.h", '#include "../tests/support/bytes.h"\n', '".."'),
    ("a path with a dot level", "archive/zip.h", '#include "./package/text.h"\n', '"."'),
    ("an absolute path", "archive/zip.h", '#include "/usr/include/zlib.h"\n', '".."'),
    ("an include upward", "install/step.cpp", '#include "window/page.h"\n', "install may include only"),
    ("an include sideways", "install/step.cpp", '#include "target/folder.h"\n', "install may include only"),
    ("the archive on install", "archive/zip.h", '#include "install/step.h"\n', "archive may include only"),
    ("the packer on install", "packer/zip_writer.cpp", '#include "install/step.h"\n', "packer may include only"),
    ("the packer on the window", "packer/zip_writer.cpp", '#include "window/page.h"\n', "packer may include only"),
    ("a header of no folder", "archive/zip.h", '#include "text.h"\n', "names no folder"),
    ("windows.h in a portable file", "archive/zip.h", "#include <windows.h>\n", "platform header <windows.h>"),
    ("Windows.h in capitals", "install/step.cpp", "#include <Windows.h>\n", "platform header <Windows.h>"),
    ("shlobj.h in a portable file", "install/step.cpp", "#include <shlobj.h>\n", "platform header <shlobj.h>"),
    ("winreg.h in a portable file", "install/step.cpp", "#include <winreg.h>\n", "platform header <winreg.h>"),
    ("aclapi.h in a portable file", "install/step.cpp", "#include <aclapi.h>\n", "platform header <aclapi.h>"),
    ("a *_win32.h in angle brackets", "install/step.cpp", "#include <handle_win32.h>\n", "platform header"),
    ("a *_win32.h of ours", "install/step.cpp", '#include "package/handle_win32.h"\n', "platform header"),
    ("a *_posix.h of ours", "packer/zip_writer.cpp", '#include "archive/descriptor_posix.h"\n',
     "platform header"),
    ("unistd.h in a portable file", "archive/zip.h", "#include <unistd.h>\n", "platform header <unistd.h>"),
    ("fcntl.h in a portable file", "packer/zip_writer.cpp", "#include <fcntl.h>\n", "platform header <fcntl.h>"),
    ("sys/stat.h in a portable file", "archive/zip.h", "#include <sys/stat.h>\n", "platform header <sys/stat.h>"),
    ("#ifdef _WIN32", "archive/zip.h", "#ifdef _WIN32\n#endif\n", "platform macro"),
    ("#if defined(_WIN32)", "install/step.cpp", "#  if defined(_WIN32) && 1\n#endif\n", "platform macro"),
    ("#ifndef _WIN32", "package/text.h", "#ifndef _WIN32\n#endif\n", "platform macro"),
    ("#elif defined(__linux__)", "archive/zip.h", "#if 0\n#elif defined(__linux__)\n#endif\n", "platform macro"),
    ("a folder the table lacks", "platform/thing.h", "#pragma once\n", "does not name"),
    ("a portable library on a Windows one", "archive/CMakeLists.txt",
     "gbsetup_subsystem(archive LIBS gbsetup_package gbsetup_package_win32)\n", "portable library gbsetup_archive"),
    ("a portable library on a Windows one, by target_link_libraries", "app/CMakeLists.txt",
     "target_link_libraries(gbsetup_app PUBLIC gbsetup_package\n  gbsetup_window_win32)\n",
     "portable library gbsetup_app"),
    ("the packer linking install", "packer/CMakeLists.txt",
     "target_link_libraries(gbsetup_packer PUBLIC gbsetup_package $<TARGET_NAME_IF_EXISTS:gbsetup_install>)\n",
     "gbsetup_packer links gbsetup_install"),
    ("the packer linking install's Windows library", "packer/CMakeLists.txt",
     "target_link_libraries(gbsetup_packer PUBLIC gbsetup_archive gbsetup_install_win32)\n",
     "gbsetup_packer links gbsetup_install_win32"),
    ("a library linking upward", "install/CMakeLists.txt",
     "gbsetup_subsystem(install LIBS gbsetup_archive WIN32_LIBS gbsetup_window_win32)\n",
     "gbsetup_install_win32 links gbsetup_window_win32"),
    ("a library of no folder", "install/CMakeLists.txt", "gbsetup_subsystem(install NATIVE_LIBS gbsetup_extras)\n",
     "names no folder"),
]


def plant(root, files):
    src = pathlib.Path(root) / "src"
    for name, text in files.items():
        path = src / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    return src


class CheckLayersTest(unittest.TestCase):
    def test_sound_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            files, problems = layers.check(plant(root, SOUND))
            self.assertEqual(problems, [])
            self.assertEqual(files, len([n for n in SOUND if not n.endswith("CMakeLists.txt")]))

    def test_each_planted_fault_fails(self):
        for what, name, text, expected in PLANTED:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                _, problems = layers.check(plant(root, {**SOUND, name: text}))
                self.assertTrue(any(expected in p for p in problems), f"{what}: {problems}")
                self.assertTrue(all(name.split("/")[0] in p for p in problems), f"{what}: {problems}")

    def test_a_fault_is_a_failing_exit_status(self):
        with tempfile.TemporaryDirectory() as root:
            src = plant(root, {**SOUND, "archive/zip.h": "#include <windows.h>\n"})
            run = subprocess.run([sys.executable, str(SCRIPT), str(src)], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1, run.stdout)
            self.assertIn("src/archive/zip.h:1: a portable file includes the platform header <windows.h>", run.stdout)

    def test_the_project_tree_passes(self):
        files, problems = layers.check(ROOT / "src")
        self.assertEqual(problems, [])
        self.assertGreater(files, 100)


if __name__ == "__main__":
    unittest.main()
