// gbsetup pack: config + source folder (or ready ZIP) + stub -> installer.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>

#include "package/package.h"
#include "packer/commands.h"
#include "packer/config.h"
#include "packer/console.h"
#include "packer/exe_resources.h"
#include "packer/files.h"
#include "packer/gbk.h"
#include "packer/installer.h"
#include "packer/markers.h"
#include "packer/signing.h"
#include "packer/stub_lookup.h"
#include "packer/zip_reader.h"
#include "packer/zip_writer.h"

namespace gbsetup::packer {
namespace fs = std::filesystem;

const char* const kPackUsage =
    "usage: gbsetup pack --config FILE.toml --out SETUP.exe [--stub STUB.exe] [--source DIR|FILE.zip]\n"
    "                    [--compression deflate|lzma] [--keep-file-times] [--no-exe-icon] [--sign COMMAND...]\n"
    "  --stub             the installer stub (default: gbsetup-stub.exe beside gbsetup, or in\n"
    "                     ../share/gbsetup/ from gbsetup's folder, where packages install it)\n"
    "  --source           the folder or ready ZIP to carry, instead of the config's source\n"
    "  --compression      deflate, or lzma (smaller, slower to pack), instead of the config's\n"
    "                     compression; the config's solid = true needs lzma\n"
    "  --keep-file-times  keep the files' own times even when SOURCE_DATE_EPOCH is set\n"
    "  --no-exe-icon      keep the stub's own program icon (by default the package's icon\n"
    "                     becomes the installer's icon when the config names one)\n"
    "  --sign COMMAND...  sign the uninstaller and the installer: every argument after --sign is\n"
    "                     the signing command, with {in} and {out} (the file to sign, the signed\n"
    "                     file it writes) or {file} (signed in place); run without a shell in the\n"
    "                     current folder, in place of the config's sign\n"
    "The installer options (uninstaller, publisher, version, unattended, cover_link) are always\n"
    "written into the installer's resources.\n"
    "When SOURCE_DATE_EPOCH is set, it becomes every member's time, for reproducible output.\n";

namespace {

// Gives exit code 1, so a failing step can end with `return fail(...)`; mistakes in the arguments
// give 2 instead. Messages may quote paths and other outside text, hence the escaping.
int fail(const std::string& message) {
    std::cerr << "gbsetup pack: " << escapeControls(message) << "\n";
    return 1;
}

// Both sizes are cut down to whole MiB by the shift.
std::string tooLarge(const char* what, std::uint64_t bytes) {
    return std::string("the ") + what + " is " + std::to_string(bytes >> 20) + " MiB; an installer may carry at most " +
           std::to_string(kMaxPackageBytes >> 20) + " MiB";
}

// An unset or empty variable is no error: it leaves `epoch` without a value and returns true.
// Otherwise the whole text must be one number from 0 up, so "12x" and "-1" are refused.
bool sourceDateEpoch(std::optional<std::int64_t>& epoch, std::string& error) {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (!value || !*value) return true;
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not clear it on success, so an old
    // value would look like a failure here.
    errno = 0;
    const long long n = std::strtoll(value, &end, 10);
    if (errno || *end || n < 0) {
        error = std::string("SOURCE_DATE_EPOCH=") + value + " is not a number of seconds";
        return false;
    }
    epoch = n;
    return true;
}

// Draws one progress line on the terminal, rewritten in place with "\r". It must stay a single
// object for the whole archive, because it remembers the last percentage and whether a line was
// begun.
class TerminalProgress {
public:
    TerminalProgress() : shown_(isTerminal(stderr)) {}
    ~TerminalProgress() {
        // Ends the progress line, so that the next message starts on a line of its own; nothing is
        // printed if no progress was drawn.
        if (started_) std::cerr << "\n";
    }
    void operator()(std::uint64_t done, std::uint64_t total) {
        // Below 32 MiB nothing is shown. This test also keeps a total of zero away from the
        // division that follows.
        if (!shown_ || total < (32u << 20)) return;
        const int percent = static_cast<int>(done * 100 / total);
        // The writer may call far more often than the percentage changes. `last_` starts at -1, so
        // 0% is drawn as well.
        if (percent == last_) return;
        last_ = percent;
        started_ = true;
        std::cerr << "\rpacking " << percent << "% (" << (done >> 20) << " of " << (total >> 20) << " MiB)"
                  << std::flush;
    }

private:
    bool shown_;
    bool started_ = false;
    int last_ = -1;
};

// Refers to an installed file by its path under the install folder, with "\" separators.
std::string installedPath(std::string name) {
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// Checks that the programs the config names are among the archive's files. It only warns, so
// packing goes on either way. Both sides of each comparison go through installedPath, so "a/b.exe"
// and "a\b.exe" count as the same file.
void warnAboutMissingPrograms(const PackConfig& config, const std::vector<ArchiveMember>& members) {
    std::set<std::string> files;
    for (const ArchiveMember& m : members)
        if (!m.folder) files.insert(installedPath(m.name));
    const ByteBuffer& shortcut = config.fields[Field::DesktopShortcut];
    // The shortcut's target is the part before the first "|".
    const TextList items = splitText(Text(shortcut.begin(), shortcut.end()), "|");
    Text target = items.empty() ? Text() : items[0];
    // Without a target the program is expected in a folder of the software's name: the name "Demo"
    // gives "Demo\Demo.exe".
    if (target.empty()) target = config.softwareNameGbk + "\\" + config.softwareNameGbk + ".exe";
    if (!files.count(installedPath(target)))
        std::cerr << "gbsetup pack: warning: the shortcut's target \"" << escapeControls(gbkToUtf8(target))
                  << "\" is not in the archive\n";
    const ByteBuffer& run = config.fields[Field::RunAfterInstall];
    if (!run.empty()) {
        // As the installer reads the command: the program is the first part ending before a
        // blank that names a file, else the whole command (a path with blanks, no arguments).
        const std::string command(run.begin(), run.end());
        std::string program = command;
        // With "bin\my app.exe -q", the first blank gives "bin\my", which is no file, and the next
        // gives "bin\my app.exe", which is, so the search ends there. Starting at 1 keeps the
        // tried part from being empty.
        for (std::size_t blank = command.find(' ', 1); blank != std::string::npos; blank = command.find(' ', blank + 1))
            if (files.count(installedPath(command.substr(0, blank)))) {
                program = command.substr(0, blank);
                break;
            }
        if (!files.count(installedPath(program)))
            std::cerr << "gbsetup pack: warning: run_after_install \"" << escapeControls(gbkToUtf8(program))
                      << "\" is not in the archive\n";
    }
}

}  // namespace

// Runs in stages: arguments, config, stub with its resources, source, writing, reading back,
// signing, and last the move to the final name. Each stage returns on failure, so the final name
// is taken only after all checks passed. Returns 0 on success or help, 1 when packing fails and 2
// for wrong arguments. `argv` holds the arguments from the first option on, as the loop starts at
// 0.
int runPack(int argc, char** argv) {
    std::string configPath, outPath, stubPath, sourceOverride, compressionOverride;
    bool keepFileTimes = false, exeIcon = true, signGiven = false;
    std::vector<std::string> signArguments;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves `i` past it. At the end of the
        // list it returns false, so an option without its value is reported like an unknown one.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--config") ok = value(configPath);
        else if (arg == "--out") ok = value(outPath);
        else if (arg == "--stub") ok = value(stubPath);
        else if (arg == "--source") ok = value(sourceOverride);
        else if (arg == "--compression") ok = value(compressionOverride);
        else if (arg == "--keep-file-times") keepFileTimes = true;
        else if (arg == "--no-exe-icon") exeIcon = false;
        else if (arg == "--sign") {
            signGiven = true;
            // The signing command may have options of its own that look like ours, so nothing
            // after --sign is parsed here. This is why --sign has to come last.
            signArguments.assign(argv + i + 1, argv + argc);
            break;
        } else if (isHelpOption(arg)) {
            std::cout << kPackUsage;
            return 0;
        } else ok = false;
        if (!ok) {
            std::cerr << "gbsetup pack: unexpected argument \"" << arg << "\"\n" << kPackUsage;
            return 2;
        }
    }
    if (configPath.empty() || outPath.empty()) {
        std::cerr << kPackUsage;
        return 2;
    }
    // Only a command given here is checked at this point, before the config is read.
    if (const std::string p = signGiven ? signingCommandProblem(signArguments) : ""; !p.empty()) {
        std::cerr << "gbsetup pack: --sign " << p << "\n";
        return 2;
    }

    std::string error;
    PackConfig config;
    if (!loadPackConfig(configPath, sourceOverride, config, error)) return fail(error);
    // The override is applied after loading because it is judged together with the config's
    // `solid` setting.
    if (!compressionOverride.empty() &&
        !archiveCompressionNamed(compressionOverride, config.solid, config.compression, error))
        return fail("--compression " + compressionOverride + ": " + error);
    // Replaces the config's command as a whole, including the folder it runs in.
    if (signGiven) config.signing = SigningCommand{signArguments, fs::current_path().u8string()};
    // The files to sign, and the installer to be signed, are made in the signer's folder.
    std::unique_ptr<Signer> signer;
    std::string signingFolder, pendingPath;
    if (!config.signing.arguments.empty()) {
        signer = std::make_unique<Signer>(config.signing, outPath);
        if (!signer->folder(signingFolder, error)) return fail(error);
        // The pending file keeps the installer's final file name, only in another folder. Without
        // signing, `pendingPath` stays empty.
        pendingPath = (fs::u8path(signingFolder) / fs::u8path(outPath).filename()).u8string();
    }
    // The default stub is looked for only when --stub was not given; `stubPath` then holds the one
    // found, so later messages can name it.
    if (stubPath.empty() && !findDefaultStub(executablePath(), stubPath, error)) return fail(error);

    ByteBuffer stub;
    if (!readFileBytes(stubPath, kMaxStubBytes, stub, error)) return fail("--stub " + error);
    if (const std::string p = stubProblem(stub); !p.empty()) return fail("--stub " + stubPath + ": " + p);
    ByteBuffer options;
    if (!writeInstallerOptions(config.options, options, error)) return fail(error);
    ResourceChanges changes;
    changes.options = options;
    // An empty icon means no change, both with --no-exe-icon and when the config has no icon.
    if (exeIcon) changes.icon = config.fields[Field::Icon];
    ByteBuffer rebuilt;
    if (!rebuildExeResources(stub, changes, rebuilt, error))
        return fail("--stub " + stubPath + ": " + error +
                    (changes.icon.empty() ? "" : " (--no-exe-icon keeps the stub's own icon)"));
    // This step still needs the stub as it was read, together with the same changes, so `stub` may
    // be replaced only afterwards. It is skipped when the installer carries no uninstaller.
    if (signer && config.options.uninstaller &&
        !signUninstaller(stub, changes, *signer, config.softwareNameGbk, rebuilt, error))
        return fail("the uninstaller: " + error);
    // From here on `stub` is the finished first part of the installer, and its size is the offset
    // at which the package begins.
    stub = std::move(rebuilt);

    std::optional<std::int64_t> fixedTime;
    // With --keep-file-times the variable is not even read, so a malformed value does no harm
    // then. `fixedTime` without a value leaves the files their own times.
    if (!keepFileTimes && !sourceDateEpoch(fixedTime, error)) return fail(error);

    // A ready ZIP is read whole (the file that its real path named when checked); a folder is
    // listed now and compressed while the installer is written, so its archive is never held whole.
    ByteBuffer readyZip;
    std::vector<SourceEntry> entries;
    std::string realSource;
    FileFacts sourceFacts;
    if (!resolveRealPath(config.source, realSource, error) || !readFileFacts(realSource, false, sourceFacts, error))
        return fail(error);
    const bool fromZip = sourceFacts.kind == FileKind::File;
    if (fromZip) {
        if (!readListedFile(realSource, sourceFacts.identity, kMaxPackageBytes, readyZip, error)) return fail(error);
        // The bytes of a ready ZIP are copied unchanged, so a marker inside them cannot be coded
        // away and has to be refused.
        if (const char* marker = packageMarkerIn(readyZip.data(), readyZip.size()))
            return fail(config.source + ": the ZIP holds the package marker \"" + gbkToUtf8(marker) +
                        "\" (an installer inside it?); pack the folder instead, which codes such files safely");
    } else if (!listSourceTree(config.source, config.topFolder ? config.softwareNameGbk : std::string(), fixedTime,
                               entries, error)) {
        return fail(error);
    }

    PackageWriter package(config.fields);
    // Done before the output file is opened, so unusable texts leave no file to clean up.
    if (!package.checkTexts(error)) return fail(error);
    PendingFile pendingOut(outPath, pendingPath);
    if (!pendingOut.open(error)) return fail(error);
    // fwrite returning fewer bytes than asked means a failed write, such as a full disk. An empty
    // view is skipped, since its data pointer may be null.
    const auto put = [&](ByteView bytes, std::string& why) {
        if (bytes.size() == 0 || std::fwrite(bytes.data(), 1, bytes.size(), pendingOut.stream()) == bytes.size())
            return true;
        why = outPath + ": cannot write: " + std::strerror(errno);
        return false;
    };
    const ByteBuffer packageHead = package.begin();
    // The file's layout is stub, package head, archive, package tail; the offsets used when
    // reading back depend on this order.
    if (!put(stub, error) || !put(packageHead, error)) return fail(error);
    std::uint64_t archiveSize = 0;
    // Both sources go through this one sink, so the package writer sees exactly the archive bytes
    // that reach the file, in the same order. The archive's size is known only by adding up the
    // chunks.
    const ArchiveSink archiveSink = [&](ByteView bytes, std::string& why) {
        package.addArchive(bytes);
        archiveSize += bytes.size();
        return put(bytes, why);
    };
    if (fromZip) {
        if (!archiveSink(readyZip, error)) return fail(error);
        // Gives the ZIP's memory back before the written file is mapped for checking.
        readyZip = ByteBuffer();
    } else {
        TerminalProgress progress;
        ArchiveOptions options;
        options.maxArchiveBytes = kMaxPackageBytes;
        options.compression = config.compression;
        // The lambda refers to the one `progress` object, whose destructor ends the line when this
        // block is left, also on failure.
        options.progress = [&](std::uint64_t done, std::uint64_t total) { progress(done, total); };
        if (!writeArchive(entries, archiveSink, options, error)) return fail(error);
    }
    // Must follow the last archive chunk, because the package writer has to have seen the whole
    // archive by then.
    const ByteBuffer packageTail = package.end();
    if (!put(packageTail, error)) return fail(error);
    // The file is read back through its path next, so bytes still in the stream's buffer must be
    // out. A write error may also show up only here.
    if (std::fflush(pendingOut.stream()) != 0) return fail(outPath + ": cannot write: " + std::strerror(errno));
    const std::uint64_t packageSize = packageHead.size() + archiveSize + packageTail.size();
    // The archive writer's limit covers the archive alone; head and tail can still push the
    // package over it.
    if (packageSize > kMaxPackageBytes) return fail(tooLarge("package", packageSize));

    // What was written is what the installer will read.
    std::size_t installerSize = 0, memberCount = 0;
    Text digest;
    {
        // The block unmaps the file at its end, before the signer works on it and before it is
        // renamed.
        MappedFile written;
        if (!written.open(pendingOut.path(), stub.size() + packageSize, error)) return fail(error);
        const ByteView installer = written.view();
        installerSize = installer.size();
        // With a stub of 1000 bytes and a head of 200, the archive starts at offset 1200.
        const ByteView archive(installer.data() + stub.size() + packageHead.size(), archiveSize);
        std::vector<ArchiveMember> members;
        if (!readArchiveMembers(archive, members, error)) return fail(config.source + ": " + error);
        if (const std::string p = archiveSuitabilityProblem(archive, members); !p.empty())
            return fail(config.source + ": " + p);
        warnAboutMissingPrograms(config, members);
        // Also yields `digest`, which the signed file is compared with below and which the last
        // message prints.
        if (!checkInstaller(installer, stub.size(), options, config.fields, archive, digest, error)) return fail(error);
        memberCount = members.size();
    }
    if (signer) {
        if (!signer->signPending(pendingOut, error)) return fail("the installer: " + error);
        // Unmapped before the file is renamed into place.
        InstallerFile signedInstaller;
        if (!signedInstaller.open(pendingOut.path(), error)) return fail(error);
        // Signing may change the file around the package but not the package: it must still be
        // accepted, and the digest computed anew must equal the one from before signing.
        const PackageView view = viewPackage(signedInstaller.package());
        if (view.verdict != PackageVerdict::Accepted || view.computedDigest != digest)
            return fail("the installer: its package does not read back unchanged once signed");
        // Signing changes the file's size, so the size to report is taken again.
        installerSize = signedInstaller.image().size();
    }
    // Gives the file its final name; nothing after this can fail the command.
    if (!pendingOut.keep(error)) return fail(error);

    std::cout << outPath << ": " << installerSize << " bytes, " << memberCount << " members, digest " << digest
              << (!signer                      ? ""
                  : config.options.uninstaller ? ", signed with its uninstaller"
                                               : ", signed")
              << "\n";
    return 0;
}

}  // namespace gbsetup::packer
