// The installer options on arbitrary bytes: their reader, and the packer's resource reader
// and rebuild taking the bytes for a stub.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/installer_options.h"
#include "package/pe_payload.h"
#include "packer/exe_resources.h"

namespace {

using namespace gbsetup;

const ByteBuffer& someOptions() {
    static const ByteBuffer bytes = [] {
        InstallerOptions options;
        options.uninstaller = true;
        options.publisher = "publisher";
        ByteBuffer out;
        std::string unused;
        writeInstallerOptions(options, out, unused);
        return out;
    }();
    return bytes;
}

// One 16 × 16 image of 40 bytes.
const ByteBuffer kIcon = [] {
    ByteBuffer ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 40, 0, 0, 0, 22, 0, 0, 0};
    ico.resize(ico.size() + 40, 0x5A);
    return ico;
}();

bool within(ByteView part, ByteView whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input(data, size);
    std::string error;

    const OptionsReading reading = readInstallerOptions(input);
    if (reading.verdict == OptionsVerdict::Accepted) {
        // The format has no slack: options it accepts are written back byte for byte.
        ByteBuffer again;
        if (!writeInstallerOptions(reading.options, again, error) || !bytesEquals(again, input)) __builtin_trap();
    } else if (reading.verdict == OptionsVerdict::Absent || !(reading.options == InstallerOptions())) {
        __builtin_trap();
    }

    ByteView found;
    if (packer::findOptionsResource(input, found, error) == packer::ResourceLookup::Found) {
        if (!within(found, input)) __builtin_trap();
        readInstallerOptions(found);
    }

    // A stub the packer takes carries, once rebuilt, exactly the options it was given, and is
    // still an image with nothing after it.
    for (const bool icon : {true, false}) {
        packer::ResourceChanges changes;
        changes.options = someOptions();
        if (icon) changes.icon = kIcon;
        ByteBuffer rebuilt;
        if (!packer::rebuildExeResources(input, changes, rebuilt, error)) continue;
        ByteView carried;
        PeLayout layout;
        if (packer::findOptionsResource(rebuilt, carried, error) != packer::ResourceLookup::Found ||
            !bytesEquals(carried, someOptions()) || !readPeLayout(rebuilt, layout) || layout.imageEnd != rebuilt.size())
            __builtin_trap();
    }
    return 0;
}
