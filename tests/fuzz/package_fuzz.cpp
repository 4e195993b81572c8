// The package reader on arbitrary installer bytes: finding the package in a PE image,
// the digest, the field lookups and the settings with their defaults; and the same reading
// through small windows, which must agree with the reading of one view.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "package/package.h"
#include "package/pe_payload.h"

namespace {

// Serves the input in bounded pieces and traps when the reader asks for an offset past the end or
// for more than a window plus the overlap. The offset check comes first, so the subtraction cannot
// wrap; a request at the very end gives an empty view.
class SmallWindows : public gbsetup::ByteWindows {
public:
    SmallWindows(gbsetup::ByteView bytes, std::size_t windowSize) : bytes_(bytes), windowSize_(windowSize) {}
    std::size_t size() const override { return bytes_.size(); }
    std::size_t windowSize() const override { return windowSize_; }
    gbsetup::ByteView view(std::size_t offset, std::size_t length) override {
        if (offset > bytes_.size() || length > windowSize_ + gbsetup::kWindowOverlap) __builtin_trap();
        return gbsetup::ByteView(bytes_.data() + offset, std::min(length, bytes_.size() - offset));
    }

private:
    gbsetup::ByteView bytes_;
    std::size_t windowSize_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const gbsetup::ByteView input(data, size);
    const gbsetup::PackageReading asPackage = gbsetup::readPackage(input);
    // The digest must have its full length whatever the verdict, even for refused input.
    if (asPackage.computedDigest.size() != gbsetup::kDigestLength) __builtin_trap();
    if (asPackage.verdict == gbsetup::PackageVerdict::Accepted && asPackage.settings.archiveBytes.empty())
        __builtin_trap();

    // Both sizes come from the input's length, so a crashing input replays identically: 100 bytes
    // give a window of 19 and a second argument of 3.
    SmallWindows windows(input, 1 + size % 41);
    const gbsetup::PackageReading byWindows = gbsetup::readPackage(windows, 1 + size % 7);
    if (byWindows.verdict != asPackage.verdict || byWindows.computedDigest != asPackage.computedDigest ||
        byWindows.storedDigest != asPackage.storedDigest ||
        byWindows.settings.softwareName != asPackage.settings.softwareName ||
        byWindows.settings.archiveBytes.toBuffer() != asPackage.settings.archiveBytes.toBuffer()) {
        __builtin_trap();
    }

    const gbsetup::ByteView appended = gbsetup::appendedPackage(input);
    std::size_t offset = 0, length = 0;
    const bool found = gbsetup::findAppendedPackage(windows, offset, length);
    // A null data pointer stands for no package, so an empty but non-null view still counts as
    // found. The offset is compared only when something was found, since a null pointer has no
    // position in the input.
    if (found != (appended.data() != nullptr) ||
        (found && (offset != std::size_t(appended.data() - data) || length != appended.size()))) {
        __builtin_trap();
    }
    // The result is ignored; this call only has to survive the appended bytes alone, or a null
    // view when there are none.
    gbsetup::readPackage(appended);
    return 0;
}
