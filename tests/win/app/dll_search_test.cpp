// A DLL planted beside the program is not loaded once the search is restricted to System32.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/program_win32.h"
#include "support/programs_win32.h"

namespace gbsetup {
namespace {

using testing::ownFolder;

std::string moduleFolder(HMODULE module) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

TEST(DllSearch, APlantedDllLoadsWithoutTheRestrictionAndNotWithIt) {
    // Any PE image will do as the planted file: this test program's own.
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string planted = ownFolder() + "gbsetup_planted.dll";
    ASSERT_TRUE(CopyFileA(self, planted.c_str(), FALSE));

    // Control: the ordinary search finds the file beside the program.
    HMODULE loaded = LoadLibraryA("gbsetup_planted.dll");
    ASSERT_NE(loaded, nullptr) << "without the restriction the planted file must load, or the test proves nothing";
    EXPECT_EQ(moduleFolder(loaded), ownFolder());
    FreeLibrary(loaded);

    restrictDllSearch();
    EXPECT_EQ(LoadLibraryA("gbsetup_planted.dll"), nullptr);
    HMODULE system = LoadLibraryA("version.dll");
    EXPECT_NE(system, nullptr) << "System32 is still searched";
    if (system) FreeLibrary(system);

    // Back to the ordinary search for the tests that follow.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    SetDllDirectoryA(nullptr);
    DeleteFileA(planted.c_str());
}

}  // namespace
}  // namespace gbsetup
