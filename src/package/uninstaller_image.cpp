/*
 * Builds the uninstaller's image from the installer's own file and restores its signature where
 * one is carried. At pack time carriedSignatureFor records the difference between the unsigned and
 * the signed image. At install time uninstallerImage rebuilds the unsigned image, reads the record
 * with readCarriedSignature, and applies it only if the MD5 matches. Both sides must therefore
 * produce identical unsigned bytes, so a change to unsignedUninstaller makes existing records fail
 * the MD5 comparison.
 */
#include "package/uninstaller_image.h"

#include <algorithm>
#include <cstring>

#include "package/little_endian.h"
#include "package/md5.h"

namespace gbsetup {
namespace {

std::array<std::uint8_t, 16> md5Of(ByteView bytes) {
    Md5 md5;
    md5.update(bytes.data(), bytes.size());
    return md5.finish();
}

bool allZero(ByteView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Where U keeps its checksum and security entry; false when it has no security entry.
bool signedFields(ByteView image, PeLayout& layout) {
    // The 8 and 4 bytes are the fields' full widths, so callers can read and write both without
    // further bounds checks.
    return readPeLayout(image, layout) && layout.securityEntryAt != 0 && layout.securityEntryAt + 8 <= image.size() &&
           layout.checksumAt + 4 <= image.size();
}

}  // namespace

CarriedSignature readCarriedSignature(ByteView resource) {
    CarriedSignature carried;
    if (resource.size() < sizeof kCarriedSignatureMagic ||
        std::memcmp(resource.data(), kCarriedSignatureMagic, sizeof kCarriedSignatureMagic) != 0) {
        // A resource without the magic is absent only if all its bytes are zero; anything else
        // there counts as damage.
        if (!allZero(resource)) carried.verdict = CarriedVerdict::Damaged;
        return carried;
    }
    // Set ahead of the checks, so that each plain return below reports damage. The other fields
    // are filled only on acceptance.
    carried.verdict = CarriedVerdict::Damaged;
    if (resource.size() < kCarriedSignatureHeaderBytes) return carried;
    const std::uint32_t version = readLe16(resource, 4);
    // Tested before the lengths, since a later format may arrange them differently.
    if (version > kCarriedSignatureVersion) {
        carried.verdict = CarriedVerdict::UnknownVersion;
        return carried;
    }
    const std::uint32_t tailLength = readLe32(resource, 34);
    // The header check above keeps this subtraction from wrapping, and comparing this way avoids
    // adding an unchecked length.
    if (version == 0 || tailLength > resource.size() - kCarriedSignatureHeaderBytes) return carried;
    const std::size_t tailEnd = kCarriedSignatureHeaderBytes + tailLength;
    // The resource is larger than its content; the reserved rest must still be zero.
    if (!allZero(ByteView(resource.data() + tailEnd, resource.size() - tailEnd))) return carried;
    std::copy(resource.begin() + 6, resource.begin() + 22, carried.unsignedMd5.begin());
    carried.checksum = readLe32(resource, 22);
    carried.tableAt = readLe32(resource, 26);
    carried.tableSize = readLe32(resource, 30);
    carried.tail = ByteView(resource.data() + kCarriedSignatureHeaderBytes, tailLength);
    carried.verdict = CarriedVerdict::Accepted;
    return carried;
}

bool carriedSignatureFor(ByteView unsignedImage, ByteView signedImage, ByteBuffer& carried) {
    PeLayout layout;
    const std::size_t size = unsignedImage.size();
    if (!signedFields(unsignedImage, layout) || signedImage.size() <= size) return false;
    const std::size_t checksumEnd = layout.checksumAt + 4, entryEnd = layout.securityEntryAt + 8;
    // Outside the checksum and the security entry, the signed image must begin with exactly the
    // unsigned bytes.
    for (std::size_t i = 0; i < size; ++i) {
        const bool changes =
            (i >= layout.checksumAt && i < checksumEnd) || (i >= layout.securityEntryAt && i < entryEnd);
        if (!changes && unsignedImage[i] != signedImage[i]) return false;
    }
    const std::uint32_t tableAt = readLe32(signedImage, layout.securityEntryAt),
                        tableSize = readLe32(signedImage, layout.securityEntryAt + 4);
    // The table must start at or after the old end and finish at the new one. If 1001 bytes are
    // padded to 1008 and a table of 512 follows, tableAt is 1008, the file 1520, and the tail 519
    // bytes: 7 of padding plus the table.
    if (tableAt < size || std::uint64_t(tableAt) + tableSize != signedImage.size() ||
        signedImage.size() - size > 0xFFFFFFFFu)
        return false;
    carried.assign(kCarriedSignatureMagic, kCarriedSignatureMagic + sizeof kCarriedSignatureMagic);
    appendLe16(carried, kCarriedSignatureVersion);
    const std::array<std::uint8_t, 16> md5 = md5Of(unsignedImage);
    carried.insert(carried.end(), md5.begin(), md5.end());
    appendLe32(carried, readLe32(signedImage, layout.checksumAt));
    appendLe32(carried, tableAt);
    appendLe32(carried, tableSize);
    appendLe32(carried, static_cast<std::uint32_t>(signedImage.size() - size));
    carried.insert(carried.end(), signedImage.begin() + size, signedImage.end());
    return true;
}

bool unsignedUninstaller(ByteWindows& installer, ByteView mark, ByteBuffer& out, FileRange* resource) {
    PeLayout layout;
    // The checksum must lie before imageEnd, because its offset from the installer is used again
    // in out.
    if (!readPeLayout(installer, layout) || layout.checksumAt + 4 > layout.imageEnd ||
        !replaceAppended(installer, mark, out))
        return false;
    std::fill(out.begin() + layout.checksumAt, out.begin() + layout.checksumAt + 4, 0);
    FileRange found;
    // A resource reaching past imageEnd would be zeroed over the mark or beyond out, so it is
    // treated as none.
    if (findRcdataResource(installer, layout, kUninstallerSignatureResource, found) &&
        found.offset + found.size <= layout.imageEnd) {
        std::fill(out.begin() + found.offset, out.begin() + found.offset + found.size, 0);
    } else {
        found = FileRange();
    }
    if (resource) *resource = found;
    return true;
}

bool uninstallerImage(ByteWindows& installer, ByteView mark, ByteBuffer& out, UninstallerSigning& signing) {
    signing = UninstallerSigning::Unsigned;
    FileRange range;
    if (!unsignedUninstaller(installer, mark, out, &range)) return false;
    // True with Unsigned: out already holds a complete uninstaller.
    if (range.size == 0) return true;
    // Read from the installer, as the run in out is zeroed by now. The buffer must outlive
    // carried, whose tail points into it.
    const ByteBuffer resource = installer.view(range.offset, range.size).toBuffer();
    const CarriedSignature carried = readCarriedSignature(resource);
    if (carried.verdict == CarriedVerdict::Absent) return true;
    PeLayout layout;
    const std::size_t size = out.size();
    // A certificate table holds at least its entry's 8-byte header.
    if (resource.size() != range.size || carried.verdict != CarriedVerdict::Accepted || !signedFields(out, layout) ||
        carried.tableSize < 8 || carried.tableAt < size ||
        std::uint64_t(carried.tableAt) + carried.tableSize != size + carried.tail.size()) {
        // Still a success for the caller: out stays the unsigned image, and only signing tells
        // why.
        signing = UninstallerSigning::Damaged;
        return true;
    }
    // The hash has to be taken before the fields below are written, since it covers them as zeros.
    if (md5Of(out) != carried.unsignedMd5) {
        signing = UninstallerSigning::ForAnotherImage;
        return true;
    }
    // These three writes and the tail reproduce the signed image; the offsets come from out's own
    // layout, read by signedFields.
    writeLe32(out, layout.checksumAt, carried.checksum);
    writeLe32(out, layout.securityEntryAt, carried.tableAt);
    writeLe32(out, layout.securityEntryAt + 4, carried.tableSize);
    out.insert(out.end(), carried.tail.begin(), carried.tail.end());
    signing = UninstallerSigning::Signed;
    return true;
}

}  // namespace gbsetup
