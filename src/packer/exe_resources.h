// An installer's own resources: the stub's resource section rebuilt to carry the package's
// icon (the first icon group, the one Explorer shows) and the installer options, and the
// options read back from an installer.
#pragma once

#include <cstdint>
#include <string>

#include "package/text.h"

namespace gbsetup::packer {

struct ResourceChanges {
    ByteView icon;     // an .ico file whose images replace the first icon group's; empty keeps the icon
    ByteView options;  // the installer options resource, added or replacing the one there; empty keeps it
    // The uninstaller's signature resource (package/uninstaller_image.h), added or replacing
    // the one there; empty keeps it.
    ByteView uninstallerSignature;
};

// `exe` is an unsigned, stripped PE image with nothing appended. Its resource section, which
// may be followed by nothing but a relocation section, is rebuilt; an image without resources
// gets a resource section after its last one. False, with the reason, otherwise.
bool rebuildExeResources(ByteView exe, const ResourceChanges& changes, ByteBuffer& out, std::string& error);

enum class ResourceLookup { Found, Absent, Damaged };

// The installer options resource of a PE image (anything may follow the image): Found with
// `data` a view into `exe`, Absent, or Damaged with the reason in `error` when the image's
// resources cannot be read.
ResourceLookup findOptionsResource(ByteView exe, ByteView& data, std::string& error);

}  // namespace gbsetup::packer
