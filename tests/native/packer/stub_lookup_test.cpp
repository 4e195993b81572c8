/*
 * Lays out small folder trees, each with a packer file and stubs in different places, and asks the
 * lookup which stub it takes for that packer. A layout holds the files to create and the one that
 * must be found, and the test turns each into a fresh temporary folder. An empty expectation
 * switches to the failure branch, where the error text is checked instead.
 */
#include "packer/stub_lookup.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

// The packer is <root>/bin/gbsetup; `stubs` are the files laid out under <root>.
struct StubLayout {
    const char* what;
    std::vector<std::string> stubs;
    std::string found;  // under <root>; empty when none is found
};

TEST(StubLookup, TakesTheStubBesideThePackerThenTheInstalledOne) {
    const StubLayout layouts[] = {
        {"beside the packer", {"bin/gbsetup-stub.exe"}, "bin/gbsetup-stub.exe"},
        {"installed layout", {"share/gbsetup/gbsetup-stub.exe"}, "share/gbsetup/gbsetup-stub.exe"},
        {"both: beside wins", {"bin/gbsetup-stub.exe", "share/gbsetup/gbsetup-stub.exe"}, "bin/gbsetup-stub.exe"},
        {"a folder of that name beside is no stub",
         {"bin/gbsetup-stub.exe/x", "share/gbsetup/gbsetup-stub.exe"},
         "share/gbsetup/gbsetup-stub.exe"},
        {"elsewhere in share", {"share/gbsetup-stub.exe", "share/other/gbsetup-stub.exe"}, ""},
        {"none", {}, ""},
    };
    for (const StubLayout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        TempFolder root;
        writeFile(root / "bin/gbsetup", "packer");
        // The name "bin/gbsetup-stub.exe/x" makes gbsetup-stub.exe a folder, so a lookup that
        // asked only whether the path exists would stop there.
        for (const std::string& stub : layout.stubs) writeFile(root / stub, "stub");
        std::string stub, error;
        const bool found = findDefaultStub((root / "bin/gbsetup").u8string(), stub, error);
        if (layout.found.empty()) {
            EXPECT_FALSE(found) << stub;
            // The message names both places, so the user knows where to put the stub.
            EXPECT_NE(error.find((root / "bin/gbsetup-stub.exe").u8string()), std::string::npos) << error;
            // The path goes up from bin, and lexically_normal removes the bin/.. so that the
            // message must show the tidy form.
            EXPECT_NE(error.find((root / "bin/../share/gbsetup/gbsetup-stub.exe").lexically_normal().u8string()),
                      std::string::npos)
                << error;
        } else {
            ASSERT_TRUE(found) << error;
            // Compares the files and not the spelling, so a path that still holds bin/.. passes as
            // well.
            EXPECT_TRUE(fs::equivalent(fs::u8path(stub), root / layout.found)) << stub;
        }
    }
}

}  // namespace
}  // namespace gbsetup::packer
