// Signatures on arbitrary bytes taken for an installer: the packer's Authenticode reading,
// the carried signature of the uninstaller, and the uninstaller the installer makes. The
// packer's resource rebuild and the installer's lookup of the reserved resource agree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/uninstaller_image.h"
#include "package/uninstaller_mark.h"
#include "packer/authenticode.h"
#include "packer/exe_resources.h"
#include "packer/installer.h"

namespace {

using namespace gbsetup;

bool within(ByteView part, ByteView whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input(data, size);
    packer::checkSignatures(input, "Tool");

    const CarriedSignature carried = readCarriedSignature(input);
    if (carried.verdict == CarriedVerdict::Accepted && !within(carried.tail, input)) __builtin_trap();

    // Signed or not, the uninstaller begins with U; a signed one is U with a signature that
    // the packer would carry again.
    const ByteBuffer mark = uninstallerMark("Tool");
    WholeView file(input);
    ByteBuffer unsignedImage, image, again;
    UninstallerSigning signing;
    const bool made = unsignedUninstaller(file, mark, unsignedImage);
    if (made != uninstallerImage(file, mark, image, signing)) __builtin_trap();
    if (made && signing != UninstallerSigning::Signed && image != unsignedImage) __builtin_trap();
    if (made && signing == UninstallerSigning::Signed && !carriedSignatureFor(unsignedImage, image, again))
        __builtin_trap();

    // A stub the packer rebuilds with a reserved resource: the installer finds those bytes.
    const ByteBuffer reserved(40, 0x5A);
    packer::ResourceChanges changes;
    changes.uninstallerSignature = reserved;
    ByteBuffer rebuilt;
    std::string error;
    if (packer::rebuildExeResources(input, changes, rebuilt, error)) {
        WholeView stub(rebuilt);
        FileRange range;
        if (!unsignedUninstaller(stub, mark, unsignedImage, &range) || range.size != reserved.size() ||
            !bytesEquals(ByteView(rebuilt.data() + range.offset, range.size), reserved))
            __builtin_trap();
    }
    return 0;
}
