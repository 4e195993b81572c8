/*
 * Keeps the README's table of exit codes equal to kExitCodeMeanings, by turning both into "N
 * meaning" strings and comparing the lists, order included. A missing table gives an empty list,
 * which differs from any codes defined.
 */
#include "app/exit_codes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"

namespace gbsetup {
namespace {

using testing::readFile;
using testing::sourceFolder;

// The rows "| `N` | meaning |" of README.md's table of exit codes, as "N meaning".
std::vector<std::string> readmeExitCodeRows(const std::string& readme) {
    std::vector<std::string> rows;
    std::istringstream lines(readme);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("| Exit code | Meaning |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|--", 0) == 0) continue;
        if (line.rfind("| `", 0) != 0) break;
        // In "| `3` | Bad line |" the code starts at 3 and codeEnd is 4; meaningStart is 6 and
        // meaningEnd 16, so the meaning is the 8 characters from 8.
        const std::size_t codeEnd = line.find('`', 3);
        const std::size_t meaningStart = line.find("| ", codeEnd);
        const std::size_t meaningEnd = line.rfind(" |");
        // A row without its closing " |" ends the list, so the comparison fails.
        if (codeEnd == std::string::npos || meaningStart == std::string::npos || meaningEnd <= meaningStart) break;
        rows.push_back(line.substr(3, codeEnd - 3) + " " +
                       line.substr(meaningStart + 2, meaningEnd - meaningStart - 2));
    }
    return rows;
}

TEST(ExitCodes, TheReadmeTableListsEveryCodeWithItsMeaning) {
    if (sourceFolder().empty()) GTEST_SKIP() << "GBSETUP_SOURCE_DIR is not set";
    std::vector<std::string> expected;
    for (const ExitCodeMeaning& code : kExitCodeMeanings) {
        expected.push_back(std::to_string(static_cast<int>(code.code)) + " " + code.meaning);
    }
    EXPECT_EQ(readmeExitCodeRows(readFile(sourceFolder() / "README.md")), expected);
}

}  // namespace
}  // namespace gbsetup
