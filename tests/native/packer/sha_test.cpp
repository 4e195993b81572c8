// The packer's digests against coreutils' on the same bytes: lengths around the block and
// length-field boundaries, fed whole and in uneven pieces.
#include "packer/sha.h"

#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;

// Each digest is worked out twice, in one update and in many, and both must equal what the tool
// prints. A difference only in the second points at how bytes are kept between updates.
TEST(Sha, DigestsAreCoreutilsOnes) {
    TempFolder folder("gbsetup-sha");
    const std::pair<HashKind, const char*> tools[] = {{HashKind::Md5, "md5sum"},
                                                      {HashKind::Sha1, "sha1sum"},
                                                      {HashKind::Sha256, "sha256sum"},
                                                      {HashKind::Sha384, "sha384sum"},
                                                      {HashKind::Sha512, "sha512sum"}};
    // With a 64-byte block the padding takes one byte and the length field eight: 55 + 1 + 8 = 64
    // still fits, 56 needs another block, and 119 and 120 repeat this one block later. With
    // 128-byte blocks and a 16-byte length field the edge lies between 111 and 112.
    for (const std::size_t length : {0, 1, 55, 56, 63, 64, 65, 111, 112, 119, 120, 127, 128, 129, 1000, 100003}) {
        const std::string bytes = randomBytes(length, static_cast<unsigned>(length));
        writeFile(folder / "data", bytes);
        for (const auto& [kind, tool] : tools) {
            const CommandResult expected =
                shellOutput(std::string(tool) + " " + shellQuoted(folder / "data"), folder.path());
            ASSERT_EQ(expected.exitCode, 0) << tool;
            const std::unique_ptr<Hash> whole = makeHash(kind), pieces = makeHash(kind);
            whole->update(bytes.data(), bytes.size());
            // Steps run 1, 4, 13, 40, 121, 107 and so on. The + 1 keeps them above zero, so the
            // loop ends, and min trims the last piece. For length 0 the body does not run, so
            // finish is called without an update.
            for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 257 + 1)
                pieces->update(bytes.data() + at, std::min(step, bytes.size() - at));
            const std::string toolDigest = expected.out.substr(0, expected.out.find(' '));
            EXPECT_EQ(hexOf(whole->finish()), toolDigest) << tool << " of " << length << " bytes";
            EXPECT_EQ(hexOf(pieces->finish()), toolDigest) << tool << " of " << length << " bytes in pieces";
        }
    }
}

}  // namespace
}  // namespace gbsetup::packer
