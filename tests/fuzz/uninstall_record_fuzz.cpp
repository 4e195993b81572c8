// The uninstall record's reader on arbitrary bytes: it accepts only records that the writer
// gives back byte for byte, so every accepted record also passed the writer's path rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "install/uninstall_record.h"
#include "package/little_endian.h"
#include "package/md5.h"

namespace {

using namespace gbsetup;

void check(ByteView input) {
    const RecordReading reading = readUninstallRecord(input);
    if (reading.verdict == RecordVerdict::Accepted) {
        ByteBuffer again;
        std::string error;
        if (!writeUninstallRecord(reading.record, again, error) || !bytesEquals(again, input)) __builtin_trap();
    } else if (!reading.record.files.empty() || !reading.record.folders.empty() ||
               !reading.record.installFolder.empty()) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(ByteView(data, size));
    // The same bytes as the body of a record with a sound header and digest, so that the
    // fuzzer reaches the values and the path rules behind the digest.
    ByteBuffer record = {'G', 'B', 'U', 'R'};
    appendLe16(record, kUninstallRecordVersion);
    appendLe32(record, static_cast<std::uint32_t>(size));
    Md5 md5;
    md5.update(data, size);
    const auto digest = md5.finish();
    record.insert(record.end(), digest.begin(), digest.end());
    record.insert(record.end(), data, data + size);
    check(record);
    return 0;
}
