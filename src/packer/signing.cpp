/*
 * Runs an outside signing command on a file and accepts the result only once it has been compared
 * with the unsigned bytes. The command is a list of arguments whose placeholders are filled in
 * with paths for each run. Signing an image in memory and signing a pending file share the same
 * run and the same check, and the text the last run printed is kept to explain a failure. The
 * uninstaller is signed in rounds: room for its signature is reserved in the stub's resources, and
 * the image is rebuilt with more room when the signature outgrows it.
 */
#include "packer/signing.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "package/md5.h"
#include "package/pe_payload.h"
#include "package/uninstaller_image.h"
#include "package/uninstaller_mark.h"
#include "packer/authenticode.h"
#include "packer/gbk.h"
#include "packer/installer.h"
#include "packer/run_program.h"

namespace gbsetup::packer {
namespace fs = std::filesystem;
namespace {

// None of these begins another, so at most one matches at any position. A new entry also needs
// handling where the names are spelled out: signingCommandProblem, inPlace, and withPlaceholders,
// which turns everything but {out} into the input path.
const char* const kPlaceholders[] = {"{in}", "{out}", "{file}"};
// A signature with its certificate chain and a timestamp takes a few KiB.
constexpr std::size_t kFirstSignatureReserve = 8 * 1024;
// Counts the raw bytes taken from the output file, before outputText converts them.
constexpr std::size_t kShownOutputBytes = 64 * 1024;

bool holds(const std::string& argument, const char* placeholder) {
    return argument.find(placeholder) != std::string::npos;
}

// The MD5 of file[0, length) with its checksum and security entry as an unsigned image has them: zero.
std::array<std::uint8_t, 16> unsignedMd5(ByteView file, std::size_t length) {
    PeLayout layout;
    const bool image = readPeLayout(file, layout);
    // Only the part up to the end of the later field is copied so it can be altered; the rest is
    // hashed straight from the file. With the checksum at 216 and the security entry at 280, that
    // is max(220, 288) = 288 bytes. A file that is no PE image gives 0 and is hashed as it stands.
    const std::size_t fields = image ? std::max(layout.checksumAt + 4, layout.securityEntryAt + 8) : 0;
    ByteBuffer head(file.begin(), file.begin() + std::min(length, fields));
    // A field that does not lie wholly within the copied head keeps its bytes, so the fill never
    // runs past the buffer.
    for (const auto& [at, size] : {std::pair{layout.checksumAt, 4}, std::pair{layout.securityEntryAt, 8}})
        if (image && at != 0 && at + size <= head.size()) std::fill(head.begin() + at, head.begin() + at + size, 0);
    Md5 md5;
    md5.update(head.data(), head.size());
    // Needs length to be no more than the file's size, since the tail is read through the bare
    // pointer.
    md5.update(file.data() + head.size(), length - head.size());
    return md5.finish();
}

std::string joined(const std::string& folder, const std::string& name) {
    return (fs::u8path(folder) / fs::u8path(name)).u8string();
}

}  // namespace

// Each message is the end of a sentence with no subject, for the caller to put one in front.
// Signer relies on a command that passes here, as it reads arguments[0] without looking whether
// there is one.
std::string signingCommandProblem(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return "is empty: it names the signing program, then its arguments";
    if (arguments[0].empty()) return "names no program: its first item is empty";
    for (const char* placeholder : kPlaceholders)
        if (holds(arguments[0], placeholder)) return "holds a placeholder in its first item, the program";
    bool in = false, out = false, file = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i].find('\0') != std::string::npos)
            return "item " + std::to_string(i + 1) + " holds a NUL character, which no program receives";
        in = in || holds(arguments[i], "{in}");
        out = out || holds(arguments[i], "{out}");
        file = file || holds(arguments[i], "{file}");
    }
    // {file} must stand alone, and without it both others are needed: {in} with {out} passes,
    // while {in} only, {in} with {file}, or no placeholder at all is refused.
    if (file ? in || out : !(in && out))
        return "needs {in} and {out} (for a command that writes the signed file anew) or {file} (for one that "
               "signs in place), not both";
    return {};
}

std::vector<std::string> withPlaceholders(const std::vector<std::string>& arguments, const std::string& in,
                                          const std::string& out) {
    std::vector<std::string> result;
    for (const std::string& argument : arguments) {
        std::string replaced;
        // One pass from left to right over the original argument: inserted paths are not scanned
        // again, so a path that itself contains "{out}" stays whole. With in = "a.exe", "/f:{in}"
        // becomes "/f:a.exe".
        for (std::size_t at = 0; at < argument.size();) {
            const char* found = nullptr;
            for (const char* placeholder : kPlaceholders)
                if (argument.compare(at, std::char_traits<char>::length(placeholder), placeholder) == 0)
                    found = placeholder;
            if (!found) {
                replaced += argument[at++];
                continue;
            }
            replaced += std::string(found) == "{out}" ? out : in;
            at += std::char_traits<char>::length(found);
        }
        result.push_back(std::move(replaced));
    }
    return result;
}

Signer::Signer(SigningCommand command, std::string outputPath)
    : command_(std::move(command)), outputPath_(std::move(outputPath)) {}

Signer::~Signer() {
    if (folder_.empty()) return;
    // A program the command started may hold a file open a moment after it has ended (on
    // Windows, a console program's host): the removal is tried again for a few seconds.
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::error_code error;
        // A folder that is already gone counts as removed. After 50 failed tries, about 5 seconds
        // of waiting, the folder is left behind without a message.
        fs::remove_all(fs::u8path(folder_), error);
        if (!error) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool Signer::folder(std::string& path, std::string& error) {
    // A non-empty folder_ marks the folder as made, so later calls return the same path, and a
    // failed attempt can be repeated.
    if (folder_.empty()) {
        std::string made;
        if (!makePrivateFolder(outputPath_, made, error)) return false;
        // The command runs in its own folder: the files are named to it absolutely.
        std::error_code ec;
        folder_ = fs::absolute(fs::u8path(made), ec).u8string();
        if (ec) folder_ = made;
    }
    path = folder_;
    return true;
}

void Signer::showOutput() {
    std::size_t start = 0;
    // A final newline adds no empty line: for "a\n" the second start equals the size and the loop
    // ends. Text without one ends at the size instead.
    for (std::size_t end; start < commandOutput_.size(); start = end + 1) {
        end = commandOutput_.find('\n', start);
        if (end == std::string::npos) end = commandOutput_.size();
        std::string line = commandOutput_.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::cerr << "  " << escapeControls(line) << "\n";
    }
}

// The folder must exist by now, because the output file is placed in it. Success means only that
// the command started and returned 0; whether it signed anything is for checkSigned to find out.
bool Signer::run(const std::string& in, const std::string& out, std::string& error) {
    const std::string program = "the signing command \"" + command_.arguments[0] + "\"";
    // The counter gives each run its own output file, so a file still held open from an earlier
    // run is not in the way.
    const std::string outputFile = joined(folder_, "output-" + std::to_string(++runs_) + ".txt");
    int exitCode = 0;
    std::string why;
    if (!runProgram(withPlaceholders(command_.arguments, in, out), command_.folder, outputFile, exitCode, why)) {
        error = "cannot start " + program + ": " + why;
        return false;
    }
    ByteBuffer output;
    // Cleared first, so that a failure never shows the text of an earlier run. If the output
    // cannot be read, it stays empty and the run goes on.
    commandOutput_.clear();
    if (readFileBytes(outputFile, kMaxStubBytes, output, why)) {
        commandOutput_ =
            outputText(std::string(output.begin(), output.begin() + std::min(output.size(), kShownOutputBytes)));
        if (output.size() > kShownOutputBytes) commandOutput_ += "\n(its output goes on; the rest is left out)";
    }
    if (exitCode != 0) {
        showOutput();
        error = program + " failed with exit code " + std::to_string(exitCode);
        return false;
    }
    return true;
}

bool Signer::checkSigned(const std::string& path, std::size_t unsignedSize, const std::array<std::uint8_t, 16>& md5,
                         std::string& error) {
    const std::string program = "the signing command \"" + command_.arguments[0] + "\"";
    MappedFile signedFile;
    std::string problem;
    if (!signedFile.open(path, kMaxStubBytes + kMaxPackageBytes, problem)) {
        problem = "wrote no signed file (" + problem + ")";
    } else {
        // The tests go from the coarsest to the finest, and the first that fails names the
        // problem. The last compares only the first unsignedSize bytes, with checksum and security
        // entry zeroed on both sides, so the signature must start at or after that size: for 1001
        // unsigned bytes, a start at 1008 is accepted and one at 1000 is not.
        const ByteView bytes = signedFile.view();
        PeLayout layout;
        const SignatureCheck check = checkSignature(bytes);
        if (!readPeLayout(bytes, layout)) problem = "wrote a signed file that is no Windows PE program";
        else if (check.state == SignatureState::Unsigned) problem = "left the file unsigned";
        else if (check.state == SignatureState::Damaged)
            problem = "wrote a signature that cannot be read: " + check.problem;
        else if (check.state == SignatureState::UnknownDigest)
            problem = "signed with a digest (" + check.digest + ") that gbsetup cannot check";
        else if (check.state == SignatureState::Altered) problem = "wrote a signature that does not match the file";
        else if (layout.certificateStart < unsignedSize || unsignedMd5(bytes, unsignedSize) != md5)
            problem = "changed the file's bytes, not only its checksum and signature";
    }
    if (problem.empty()) return true;
    showOutput();
    error = program + " " + problem;
    return false;
}

bool Signer::inPlace() const {
    return std::any_of(command_.arguments.begin(), command_.arguments.end(),
                       [](const std::string& argument) { return holds(argument, "{file}"); });
}

std::string Signer::signedPath(const std::string& in) const {
    // A command that signs in place leaves its result under the input's name; otherwise
    // "setup.exe" gives "setup-signed.exe" in the same folder.
    if (inPlace()) return in;
    const fs::path path = fs::u8path(in);
    return (path.parent_path() / (path.stem().u8string() + "-signed" + path.extension().u8string())).u8string();
}

bool Signer::signImage(const std::string& name, ByteView image, ByteBuffer& signedImage, std::string& error) {
    std::string where;
    if (!folder(where, error)) return false;
    const std::string in = joined(where, name), out = signedPath(in);
    PendingFile file(in, in);  // removed once signed
    if (!file.open(error)) return false;
    if (std::fwrite(image.data(), 1, image.size(), file.stream()) != image.size()) {
        error = in + ": cannot write";
        return false;
    }
    // The file is closed before the command runs, so that all bytes are written out and the
    // command can open it. Each step runs only if the one before succeeded, and the first failure
    // sets the error.
    const bool signedIt = file.close(error) && run(in, out, error) &&
                          checkSigned(out, image.size(), unsignedMd5(image, image.size()), error) &&
                          readFileBytes(out, kMaxStubBytes, signedImage, error);
    // The next image is signed under the same names; some tools refuse to overwrite.
    std::error_code ignored;
    fs::remove(fs::u8path(out), ignored);
    return signedIt;
}

bool Signer::signPending(PendingFile& pending, std::string& error) {
    if (!pending.close(error)) return false;
    std::size_t size = 0;
    std::array<std::uint8_t, 16> md5;
    {
        // Size and digest are taken before the run, since a command that signs in place overwrites
        // the only unsigned copy. The block ends the mapping first: Windows refuses to truncate or
        // replace a file that is still mapped.
        MappedFile written;
        if (!written.open(pending.path(), kMaxStubBytes + kMaxPackageBytes, error)) return false;
        size = written.view().size();
        md5 = unsignedMd5(written.view(), size);
    }
    const std::string in = pending.path(), out = signedPath(in);
    if (!run(in, out, error) || !checkSigned(out, size, md5, error)) return false;
    pending.adopt(out);
    return true;
}

bool signUninstaller(ByteView stub, ResourceChanges changes, Signer& signer, const Text& softwareName,
                     ByteBuffer& image, std::string& error) {
    const ByteBuffer mark = uninstallerMark(softwareName);
    std::size_t reserve = kFirstSignatureReserve;
    // Each round signs anew, because a different reserve gives a different image. If the third
    // signature does not fit either, the loop ends in the error below it.
    for (int round = 0; round < 3; ++round) {
        const ByteBuffer reserved(reserve, 0);
        changes.uninstallerSignature = reserved;
        if (!rebuildExeResources(stub, changes, image, error)) return false;
        WholeView built(image);
        ByteBuffer unsignedImage, signedImage, carried;
        FileRange resource;
        // The size found must be the size reserved, or the copy further down could write over
        // bytes beyond the resource.
        if (mark.empty() || !unsignedUninstaller(built, mark, unsignedImage, &resource) || resource.size != reserve) {
            error = "cannot make the uninstaller's image to sign";
            return false;
        }
        if (!signer.signImage("uninstall.exe", unsignedImage, signedImage, error)) return false;
        if (!carriedSignatureFor(unsignedImage, signedImage, carried)) {
            error = "the signed uninstaller is not the uninstaller with a signature appended";
            return false;
        }
        if (carried.size() > reserve) {
            // Rounds down to whole KiB after adding two, which leaves between 1025 and 2048 bytes
            // to spare for a next signature of slightly different length: 9000 bytes give 11048 /
            // 1024 * 1024 = 10240.
            reserve = (carried.size() + 2 * 1024) / 1024 * 1024;
            continue;
        }
        // A shorter signature leaves the reserved zeros behind it, and the image keeps its size.
        std::copy(carried.begin(), carried.end(), image.begin() + resource.offset);
        // What the installer will write: the signed file, byte for byte.
        WholeView final(image);
        ByteBuffer made;
        UninstallerSigning signing;
        if (!uninstallerImage(final, mark, made, signing) || signing != UninstallerSigning::Signed ||
            made != signedImage) {
            error = "the installer would not re-create the signed uninstaller";
            return false;
        }
        return true;
    }
    error = "the uninstaller's signature outgrows the room reserved for it each time it is made";
    return false;
}

}  // namespace gbsetup::packer
