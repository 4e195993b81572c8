// Installer options: what an installer may do beyond its package (register itself and place
// an uninstaller, install from the command line, open its own address on a cover click).
// The packer writes them into the installer's resources (installer_options_resource.h), so a
// signature made after packing covers them; the package itself keeps its twelve fields.
//
//   options     = header values
//   header      = magic "GBOP" (4 bytes) | formatVersion u16 | valuesLength u32     10 bytes
//   values (formatVersion 1), exactly valuesLength bytes:
//     uninstaller u8 (0 or 1) | unattended u8 (0 or 1) | publisher text | version text | coverLink text
//   text        = length u16 | that many GBK bytes, none of them NUL
//
// Numbers are little-endian. The whole is at most kMaxInstallerOptionsBytes, each text at
// most kMaxOptionsTextBytes. A later format gets a higher formatVersion; what follows the
// version may then change freely.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/text.h"

namespace gbsetup {

inline constexpr char kOptionsMagic[4] = {'G', 'B', 'O', 'P'};
inline constexpr std::uint16_t kOptionsFormatVersion = 1;
inline constexpr std::size_t kOptionsHeaderBytes = 10;
inline constexpr std::size_t kMaxInstallerOptionsBytes = 64 * 1024;
inline constexpr std::size_t kMaxOptionsTextBytes = 2048;

// A default record is what an installer without options does: no registration, no
// command-line install, the maker's page the stub was built with (if any) on a cover click.
struct InstallerOptions {
    bool uninstaller = false;
    Text publisher;  // shown in the system's list of installed programs
    Text version;    // likewise
    bool unattended = false;
    Text coverLink;  // empty: the cover opens the maker's web page, if the stub has one
};
bool operator==(const InstallerOptions& a, const InstallerOptions& b);

enum class OptionsVerdict {
    Absent,  // the installer carries no options resource
    Accepted,
    Damaged,         // truncated, bad lengths or values, trailing bytes, a NUL in a text, too large
    UnknownVersion,  // written in a later format than this reader knows
};

// Damaged and unknown-version options are acted on as no options at all: the installer then
// behaves exactly as one without them (interactive install, nothing registered). Its package
// is sound, so refusing it would help no one; acting on part of a record that cannot be read
// whole could register, or install silently, what its author never asked for.
struct OptionsReading {
    OptionsVerdict verdict = OptionsVerdict::Absent;
    std::uint16_t formatVersion = 0;  // as stored, once the header could be read
    const char* problem = "";         // what is damaged, for Damaged
    InstallerOptions options;         // what the installer acts on: the stored values only when Accepted
};

// Reads the bytes of an options resource; never reads outside them. The caller that finds
// no resource has the Absent reading: a default OptionsReading.
OptionsReading readInstallerOptions(ByteView resource);

// The resource bytes of `options`. False, naming the value, when a text holds a NUL byte or
// is longer than kMaxOptionsTextBytes.
bool writeInstallerOptions(const InstallerOptions& options, ByteBuffer& out, std::string& error);

}  // namespace gbsetup
