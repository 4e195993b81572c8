// Whether the file at the installer's own path is the running installer.
//
// The installer reads its package from its own file. A running program's file can be
// renamed, and another file put at its path, after the elevation prompt has shown who
// signed the program. Comparing bytes cannot tell the two apart (another installer made
// from the same stub has the same headers); the system's names can: the file at the path
// is held so that it can be neither renamed nor deleted, and then the name the system
// gives the file behind the running image must be one of the held file's. Two distinct
// files never have the same name at the same moment.
#pragma once

#include <string>
#include <vector>

namespace gbsetup {

class ImageFiles {
public:
    virtual ~ImageFiles() = default;
    // Opens the file at path for reading, without delete sharing. False when it cannot.
    virtual bool holdFile(const std::wstring& path) = 0;
    // The held file's current names in the system's forms (device path normalised and as
    // opened, drive path); a name that cannot be read is empty.
    virtual std::vector<std::wstring> heldFileNames() = 0;
    // The current name of the file that backs the running program's image; empty when unknown.
    virtual std::wstring runningImageName() = 0;
};

// Holds the file at path and tells whether it is the running program's own image.
bool holdRunningImage(const std::wstring& path, ImageFiles& files);

}  // namespace gbsetup
