// The packer's configuration: a UTF-8 TOML file whose paths are relative to the file.
#pragma once

#include <string>

#include "package/installer_options.h"
#include "package/package.h"
#include "packer/signing.h"
#include "packer/zip_writer.h"

namespace gbsetup::packer {

struct PackConfig {
    std::string source;     // folder or .zip to carry, resolved
    bool topFolder = true;  // put the folder's contents under a folder named by the software
    std::string softwareNameGbk;
    PackageFields fields;      // every field but the archive, as the installer reads them
    InstallerOptions options;  // with the packer's defaults for the keys the config leaves out
    bool solid = false;
    ArchiveCompression compression = ArchiveCompression::Deflate;
    SigningCommand signing;  // runs in the config's folder
};

// The archive's compression for the name "deflate" or "lzma" and the config's `solid`; false,
// with the reason, for another name or for solid without LZMA.
bool archiveCompressionNamed(const std::string& name, bool solid, ArchiveCompression& compression, std::string& why);

// Reads and checks the config. `sourceOverride`, when not empty, replaces the config's
// source (relative to the current folder). Errors name the file, the key and the fault.
bool loadPackConfig(const std::string& path, const std::string& sourceOverride, PackConfig& config, std::string& error);

// Every line break (LF, CR or CR LF) becomes CR LF.
std::string normaliseLineBreaks(const std::string& text);

}  // namespace gbsetup::packer
