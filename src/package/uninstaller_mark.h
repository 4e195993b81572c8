// The uninstaller's mark: what an installer appends to its own image, in place of its package,
// to make that image the uninstaller of one software. The mark names the software and nothing
// else. What the uninstaller removes is the record kept beside the software's uninstall entry
// in the machine's registry, where only administrators write: an uninstaller someone planted
// in an installation folder has no say in it.
//
//   mark = magic "GBUN" (4 bytes) | formatVersion u16 | nameLength u16 | name
//   name = nameLength GBK bytes, none of them NUL; nameLength at least 1
//
// Numbers are little-endian. Nothing follows the name but, in a signed uninstaller, the zero
// bytes that align the certificate table to 8 bytes. A package never starts with the magic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/text.h"

namespace gbsetup {

inline constexpr char kUninstallerMarkMagic[4] = {'G', 'B', 'U', 'N'};
inline constexpr std::uint16_t kUninstallerMarkVersion = 1;
inline constexpr std::size_t kUninstallerMarkHeaderBytes = 8;
inline constexpr std::size_t kSignaturePaddingLimit = 8;  // zero bytes after the name: fewer than this
inline constexpr std::size_t kMaxUninstallerMarkBytes =
    kUninstallerMarkHeaderBytes + 0xFFFF + kSignaturePaddingLimit - 1;

enum class MarkVerdict {
    Absent,  // the bytes do not start with the magic: an installer's package, or nothing
    Accepted,
    Damaged,  // the magic, and then lengths that do not hold or a NUL in the name
    UnknownVersion,
};

struct MarkReading {
    MarkVerdict verdict = MarkVerdict::Absent;
    Text softwareName;  // empty unless Accepted
};

MarkReading readUninstallerMark(ByteView appended);

// The mark for softwareName; empty when the name is empty, too long or holds a NUL.
ByteBuffer uninstallerMark(const Text& softwareName);

}  // namespace gbsetup
