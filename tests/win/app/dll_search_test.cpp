// A DLL planted beside the program is not loaded once the search is restricted to System32.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/program_win32.h"
#include "package/late_bound_win32.h"
#include "package/owned_handle_win32.h"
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
    {
        const OwnedModule loaded(LoadLibraryA("gbsetup_planted.dll"));
        ASSERT_TRUE(loaded.isValid())
            << "without the restriction the planted file must load, or the test proves nothing";
        EXPECT_EQ(moduleFolder(loaded.get()), ownFolder());
    }

    restrictDllSearch();
    EXPECT_FALSE(OwnedModule(LoadLibraryA("gbsetup_planted.dll")).isValid());
    EXPECT_TRUE(OwnedModule(LoadLibraryA("version.dll")).isValid()) << "System32 is still searched";

    // Back to the ordinary search for the tests that follow.
    if (const auto setDefault = lateBound().setDefaultDllDirectories) setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    SetDllDirectoryA(nullptr);
    DeleteFileA(planted.c_str());
}

}  // namespace
}  // namespace gbsetup
