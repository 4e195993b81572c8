// The file system that `gbsetup extract` writes to, with the installer's own extraction.
#pragma once

#include <memory>

#include "archive/extract_engine.h"

namespace gbsetup::packer {

// Takes the engine's GBK paths with "\" separators, whatever the system's code page.
std::unique_ptr<DestinationFiles> makeDestinationFiles();

}  // namespace gbsetup::packer
