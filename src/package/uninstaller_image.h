// The uninstaller an installer writes, and the signature for it that a signed installer
// carries: the packer signs the uninstaller's image at pack time, and the installer, which
// re-creates that image byte for byte, writes it with the signature.
//
// The unsigned uninstaller U of an installer file F (the one definition, for the stub and the
// packer alike):
//
//   U = F[0, imageEnd) with three runs zeroed, then the mark (uninstaller_mark.h)
//     imageEnd: the end of the last section's data (pe_payload.h); the package, and a
//               certificate table after it, are left out
//     zeroed:   the checksum (4 bytes at checksumAt), the security directory entry (8 bytes),
//               and the data of the RT_RCDATA resource GBSETUP_UNINSTALLER_SIGNATURE
//
// U depends on the resource's size, not on what it holds, and signing the installer changes
// nothing of U: it sets the checksum and the security entry, which U zeroes, and appends its
// padding and certificate table after the package, which U leaves out.
//
// The resource, of a size the packer reserves; zero bytes carry no signature:
//
//   carried = magic "GBUS" | formatVersion u16 | unsignedMd5 (16 bytes) | checksum u32
//             | tableAt u32 | tableSize u32 | tailLength u32        38 bytes
//             | tail (tailLength bytes) | zero bytes to the resource's end
//
// The signed uninstaller S = U with the checksum set to `checksum` and the security entry to
// (tableAt, tableSize), then `tail` appended: what the signing command appended to U, its
// padding and the certificate table, so tableAt >= size of U and tableAt + tableSize = size
// of U + tailLength. unsignedMd5 is the MD5 of U: an installer writes S only for the U it was
// made for, and U otherwise. Numbers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "package/byte_windows.h"
#include "package/pe_payload.h"
#include "package/text.h"

namespace gbsetup {

inline constexpr char kUninstallerSignatureResource[] = "GBSETUP_UNINSTALLER_SIGNATURE";
inline constexpr char kCarriedSignatureMagic[4] = {'G', 'B', 'U', 'S'};
inline constexpr std::uint16_t kCarriedSignatureVersion = 1;
inline constexpr std::size_t kCarriedSignatureHeaderBytes = 38;

enum class CarriedVerdict {
    Absent,  // no resource, or one of zero bytes
    Accepted,
    Damaged,  // the magic, and then lengths that do not hold
    UnknownVersion,
};

struct CarriedSignature {
    CarriedVerdict verdict = CarriedVerdict::Absent;
    std::array<std::uint8_t, 16> unsignedMd5{};
    std::uint32_t checksum = 0;
    std::uint32_t tableAt = 0;
    std::uint32_t tableSize = 0;
    ByteView tail;  // a view into the resource
};

CarriedSignature readCarriedSignature(ByteView resource);

// The carried signature that turns `unsignedImage` into `signedImage`: false when the signed
// image is not the unsigned one with its checksum and security entry set and a certificate
// table appended.
bool carriedSignatureFor(ByteView unsignedImage, ByteView signedImage, ByteBuffer& carried);

// U of `installer` for `mark`; `resource` receives where the signature resource lies (size 0
// when there is none). False when the installer is no PE image.
bool unsignedUninstaller(ByteWindows& installer, ByteView mark, ByteBuffer& out, FileRange* resource = nullptr);

enum class UninstallerSigning {
    Unsigned,        // the installer carries no signature for an uninstaller
    Signed,          // S
    Damaged,         // a carried signature that cannot be read, or of a later format
    ForAnotherImage  // a carried signature made for another U
};

// What an installer writes as its uninstaller: S when it carries the signature made for its U,
// else U. False when the installer is no PE image.
bool uninstallerImage(ByteWindows& installer, ByteView mark, ByteBuffer& out, UninstallerSigning& signing);

}  // namespace gbsetup
