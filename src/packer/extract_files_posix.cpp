/*
 * Supplies the POSIX file system as the destination of the packer's extraction.
 */
#include "archive/extract_posix.h"
#include "packer/extract_files.h"

namespace gbsetup::packer {

std::unique_ptr<DestinationFiles> makeDestinationFiles() { return std::make_unique<PosixDestinationFiles>(); }

}  // namespace gbsetup::packer
