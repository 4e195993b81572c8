// The check that the file at the installer's path is the running installer, over a fake
// file system in which another user can rename and replace files.
#include "package/own_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace gbsetup {
namespace {

enum class System { Windows, Wine };

// Files by name (drive paths), one of them behind the running image. The system names a
// file by its device path or by its drive path; it names the image as Windows or Wine does.
class FakeImageFiles : public ImageFiles {
public:
    FakeImageFiles(System system, std::map<std::wstring, int> files, int image)
        : system_(system), files_(std::move(files)), image_(image) {}

    std::function<void(std::map<std::wstring, int>&)> beforeHolding;  // another user's move
    std::wstring unknownName;                                         // a file whose names the system cannot give

    bool holdFile(const std::wstring& path) override {
        if (beforeHolding) beforeHolding(files_);
        const auto found = files_.find(path);
        if (found == files_.end()) return false;
        held_ = found->second;
        return true;
    }
    std::vector<std::wstring> heldFileNames() override {
        const std::wstring name = nameOf(held_);
        if (name.empty()) return {L"", L"", L""};
        return {devicePath(name), devicePath(name), L"\\\\?\\" + name};
    }
    std::wstring runningImageName() override {
        const std::wstring name = nameOf(image_);
        if (name.empty()) return name;
        return system_ == System::Windows ? devicePath(name) : L"\\??\\" + name;
    }

private:
    static std::wstring devicePath(const std::wstring& name) { return L"\\Device\\HarddiskVolume2" + name.substr(2); }
    std::wstring nameOf(int file) const {
        for (const auto& [name, id] : files_) {
            if (id == file && name != unknownName) return name;
        }
        return std::wstring();
    }

    System system_;
    std::map<std::wstring, int> files_;
    int image_;
    int held_ = 0;
};

const std::wstring kSetup = L"C:\\Downloads\\setup.exe";

struct Scenario {
    const char* what;
    std::wstring startedAs;  // the path the installer was started by, which it opens
    std::map<std::wstring, int> files;
    std::function<void(std::map<std::wstring, int>&)> beforeHolding;
    std::wstring unknownName;
    bool accepted;
};

// File 1 is the running installer.
std::vector<Scenario> scenarios() {
    return {
        {"untouched", kSetup, {{kSetup, 1}}, nullptr, L"", true},
        {"another installer made from the same stub, at its own path",
         L"C:\\Downloads\\other.exe",
         {{kSetup, 1}, {L"C:\\Downloads\\other.exe", 2}},
         nullptr,
         L"",
         false},
        {"renamed, and another file put at its name",
         kSetup,
         {{kSetup, 1}},
         [](std::map<std::wstring, int>& files) {
             files.erase(kSetup);
             files[L"C:\\Downloads\\setup.old"] = 1;
             files[kSetup] = 2;
         },
         L"",
         false},
        {"renamed, nothing at its name",
         kSetup,
         {{kSetup, 1}},
         [](std::map<std::wstring, int>& files) {
             files.erase(kSetup);
             files[L"C:\\Downloads\\setup.old"] = 1;
         },
         L"",
         false},
        {"renamed and renamed back before it was opened",
         kSetup,
         {{kSetup, 1}},
         [](std::map<std::wstring, int>& files) { files[kSetup] = 1; },
         L"",
         true},
        {"the system cannot name the files", kSetup, {{kSetup, 1}}, nullptr, kSetup, false},
    };
}

TEST(RunningImage, OnlyTheRunningInstallersOwnFileIsAccepted) {
    for (const System system : {System::Windows, System::Wine}) {
        for (const Scenario& s : scenarios()) {
            SCOPED_TRACE(std::string(s.what) + (system == System::Windows ? " (Windows)" : " (Wine)"));
            FakeImageFiles files(system, s.files, 1);
            files.beforeHolding = s.beforeHolding;
            files.unknownName = s.unknownName;
            EXPECT_EQ(holdRunningImage(s.startedAs, files), s.accepted);
        }
    }
}

// The names must be equal whole: a volume's number, a longer name, another drive. The
// held file may match by its name as opened (a short name) or, under Wine, by its drive path.
TEST(RunningImage, NamesAreComparedWhole) {
    class Named : public ImageFiles {
    public:
        Named(std::vector<std::wstring> held, std::wstring image) : held_(std::move(held)), image_(std::move(image)) {}
        bool holdFile(const std::wstring&) override { return true; }
        std::vector<std::wstring> heldFileNames() override { return held_; }
        std::wstring runningImageName() override { return image_; }

    private:
        std::vector<std::wstring> held_;
        std::wstring image_;
    };
    const struct {
        std::vector<std::wstring> held;
        std::wstring image;
        bool accepted;
    } cases[] = {
        {{L"\\Device\\HarddiskVolume1\\a\\setup.exe"}, L"\\Device\\HarddiskVolume1\\a\\setup.exe", true},
        {{L"\\Device\\HarddiskVolume1\\a\\setup.exe"}, L"\\Device\\HarddiskVolume10\\a\\setup.exe", false},
        {{L"\\Device\\HarddiskVolume1\\a\\setup.exe"}, L"\\Device\\HarddiskVolume1\\a\\setup.exe.old", false},
        {{L"\\Device\\HarddiskVolume1\\A\\SETUP~1.EXE", L"\\Device\\HarddiskVolume1\\a\\setup-long.exe"},
         L"\\Device\\HarddiskVolume1\\a\\setup-long.exe",
         true},
        {{L"\\\\?\\C:\\a\\setup.exe"}, L"\\??\\C:\\a\\setup.exe", true},
        {{L"\\\\?\\C:\\a\\setup.exe"}, L"\\??\\D:\\a\\setup.exe", false},
        {{L"", L"", L""}, L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image.begin(), c.image.end()));
        Named files(c.held, c.image);
        EXPECT_EQ(holdRunningImage(L"C:\\a\\setup.exe", files), c.accepted);
    }
}

}  // namespace
}  // namespace gbsetup
