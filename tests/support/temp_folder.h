// Test support: a scratch folder of one test.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace gbsetup::testing {

// A fresh folder below the system's temporary folder, named PREFIX-<random number>, removed with
// all it holds (read-only files too) when the test ends.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "gbsetup-test") {
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = temp / std::filesystem::u8path(prefix + "-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(path_, error)) break;
        }
    }
    ~TempFolder() {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_symlink(error)) continue;  // its target may lie outside
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, error);
        }
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // An entry inside, named in UTF-8.
    std::filesystem::path operator/(const std::string& name) const { return path_ / std::filesystem::u8path(name); }
    // The path as text that ends with the separator, so that a name appended to it names an
    // entry inside (Windows tests append names in the ANSI code page).
    std::string text() const { return path_.string() + char(std::filesystem::path::preferred_separator); }
    // Makes a folder inside, given as text relative to this one; returns its path as text.
    std::string makeFolder(const std::string& relative) const {
        std::filesystem::create_directories(text() + relative);
        return text() + relative;
    }

private:
    std::filesystem::path path_;
};

}  // namespace gbsetup::testing
