/*
 * Lists the paths where the installer stub may lie and takes the first that is a regular file.
 */
#include "packer/stub_lookup.h"

#include <filesystem>

namespace gbsetup::packer {
namespace fs = std::filesystem;

std::vector<std::string> stubPlaces(const std::string& packerPath) {
    const char* const stub = "gbsetup-stub.exe";
    if (packerPath.empty()) return {stub};
    const fs::path folder = fs::u8path(packerPath).parent_path();
    return {(folder / stub).u8string(), (folder.parent_path() / "share" / "gbsetup" / stub).u8string()};
}

bool findDefaultStub(const std::string& packerPath, std::string& stubPath, std::string& error) {
    const std::vector<std::string> places = stubPlaces(packerPath);
    for (const std::string& place : places) {
        std::error_code ec;
        // With an error code passed, a place that is missing or cannot be examined throws nothing
        // and counts as not found, so the next one is tried. A folder of that name does not count
        // either.
        if (fs::is_regular_file(fs::u8path(place), ec)) {
            stubPath = place;
            return true;
        }
    }
    error = "no --stub given and no stub found at ";
    for (std::size_t i = 0; i < places.size(); ++i) error += (i ? " or " : "") + places[i];
    return false;
}

}  // namespace gbsetup::packer
