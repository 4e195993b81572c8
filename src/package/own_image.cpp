#include "package/own_image.h"

namespace gbsetup {

bool holdRunningImage(const std::wstring& path, ImageFiles& files) {
    if (!files.holdFile(path)) return false;
    // Asked only now: while the file is held, the image's file cannot take its name.
    std::wstring image = files.runningImageName();
    if (image.empty()) return false;
    // Windows names the image by its device path (\Device\HarddiskVolume2\...); Wine by its
    // drive path in the kernel's spelling, \??\C:\..., which is \\?\C:\... to programs.
    if (image.compare(0, 4, L"\\??\\") == 0) image.replace(0, 4, L"\\\\?\\");
    for (const std::wstring& name : files.heldFileNames()) {
        if (name == image) return true;
    }
    return false;
}

}  // namespace gbsetup
