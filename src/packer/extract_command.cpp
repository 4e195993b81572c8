// gbsetup extract: the installer's own extraction, run by the packer into a folder.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "archive/extract_engine.h"
#include "archive/extract_memory.h"
#include "package/package.h"
#include "packer/commands.h"
#include "packer/console.h"
#include "packer/extract_files.h"
#include "packer/gbk.h"
#include "packer/installer.h"

namespace gbsetup::packer {

const char* const kExtractUsage =
    "usage: gbsetup extract SETUP.exe DIR\n"
    "  Extracts the installer's archive into DIR (made when missing) as the installer would:\n"
    "  the same names, folders and file times, and the same refusals.\n";

namespace {

// Returns exit code 1, so a caller can report and leave in one statement; a wrong argument count
// gives 2 instead.
int refuse(const std::string& what, const std::string& reason) {
    std::cerr << escapeControls(what + ": " + reason) << "\n";
    return 1;
}

// Rewrites one terminal line with the percentage as the members go by.
class TerminalProgress {
public:
    TerminalProgress() : onTerminal_(isTerminal(stderr)) {}

    ProgressAnswer operator()(const ExtractionProgress& progress) {
        // Keeps the largest count seen, so a later call with a smaller memberCount cannot lower
        // the total that runExtract prints.
        lastCount_ = std::max(lastCount_, progress.memberCount);
        // shownPercent_ starts at -1, so a first call at 0% is still drawn; after that only a
        // changed percentage is.
        if (onTerminal_ && progress.percent != shownPercent_) {
            shownPercent_ = progress.percent;
            // Counts the member in progress from 1: 0 done of 5 shows 1/5, and 5 done shows 5/5,
            // not 6/5.
            std::fprintf(stderr, "\r%3d%%  %u/%u", static_cast<int>(progress.percent),
                         static_cast<unsigned>(std::min(progress.membersDone + 1, progress.memberCount)),
                         static_cast<unsigned>(progress.memberCount));
        }
        return ProgressAnswer::None;
    }

    void finish() {
        // Ends the progress line so that the next message starts on a line of its own; -1 means
        // nothing was drawn.
        if (onTerminal_ && shownPercent_ >= 0) std::fputc('\n', stderr);
    }
    std::uint32_t memberCount() const { return lastCount_; }

private:
    bool onTerminal_;
    std::int32_t shownPercent_ = -1;
    std::uint32_t lastCount_ = 0;
};

}  // namespace

int runExtract(int argc, char** argv) {
    if (argc == 1 && isHelpOption(argv[0])) {
        std::cout << kExtractUsage;
        return 0;
    }
    if (argc != 2) {
        std::cerr << kExtractUsage;
        return 2;
    }
    const std::string installerPath = argv[0];
    const std::string folder = argv[1];
    InstallerFile installer;
    std::string error;
    if (!installer.open(installerPath, error)) return refuse("gbsetup extract", error);
    const PackageView view = viewPackage(installer.package());
    // Both bad verdicts have to be ruled out before view.archive() is used below.
    if (view.verdict == PackageVerdict::Incomplete) return refuse(installerPath, "digest mismatch");
    if (view.verdict == PackageVerdict::Damaged) return refuse(installerPath, "the package holds no archive");

    // The engine takes Windows paths in GBK.
    Text destination;
    if (!utf8ToGbk(folder, destination, error)) return refuse(folder, error);
    // Replacing single bytes cannot damage a two-byte character: "/" is 0x2F, and GBK trail bytes
    // start at 0x40.
    std::replace(destination.begin(), destination.end(), '/', '\\');

    MemoryArchiveReader archive(view.archive());
    const std::unique_ptr<DestinationFiles> files = makeDestinationFiles();
    TerminalProgress progress;
    // The lambda holds progress by reference, so the counts reach the object that finish() and
    // memberCount() are called on afterwards.
    const ExtractionResult result = extractArchiveWith(
        archive, *files, destination, [&progress](const ExtractionProgress& p) { return progress(p); });
    progress.finish();
    if (result != ExtractionResult::Complete) return refuse(installerPath, "extraction into " + folder + " failed");
    std::cout << "extracted " << progress.memberCount() << " members into " << folder << "\n";
    return 0;
}

}  // namespace gbsetup::packer
