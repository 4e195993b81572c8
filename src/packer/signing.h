// Signing with the author's own signing command: the uninstaller's image at pack time (its
// signature then travels in the installer, package/uninstaller_image.h), then the installer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "package/text.h"
#include "packer/exe_resources.h"
#include "packer/files.h"

namespace gbsetup::packer {

struct SigningCommand {
    std::vector<std::string> arguments;  // with {in} and {out}, or with {file}; empty: no signing
    std::string folder;                  // where it runs
};

// Empty when `arguments` can be a signing command, else what is wrong. No message quotes an
// argument: they may hold a password.
std::string signingCommandProblem(const std::vector<std::string>& arguments);

// The arguments with {in} and {out}, or {file} (which is `in`), replaced wherever they occur.
std::vector<std::string> withPlaceholders(const std::vector<std::string>& arguments, const std::string& in,
                                          const std::string& out);

// Runs the signing command on files in a folder of its own beside the output, removed with
// everything in it when the signer goes. On a failure the command's own output goes to the
// standard error before the message names the program, and never its arguments.
class Signer {
public:
    Signer(SigningCommand command, std::string outputPath);
    ~Signer();
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;

    // The folder, made on the first call.
    bool folder(std::string& path, std::string& error);

    // Signs `image` as a file named `name`: `signedImage` is the signed file, checked to be
    // `image` with a signature over it appended.
    bool signImage(const std::string& name, ByteView image, ByteBuffer& signedImage, std::string& error);

    // Signs the pending file, which lies in the folder; the signed file, checked as above,
    // becomes the pending file.
    bool signPending(PendingFile& pending, std::string& error);

private:
    bool inPlace() const;
    std::string signedPath(const std::string& in) const;
    bool run(const std::string& in, const std::string& out, std::string& error);
    bool checkSigned(const std::string& path, std::size_t unsignedSize, const std::array<std::uint8_t, 16>& unsignedMd5,
                     std::string& error);
    void showOutput();

    SigningCommand command_;
    std::string outputPath_;
    std::string folder_;
    std::string commandOutput_;
    unsigned runs_ = 0;
};

// The stub's image with its resources rebuilt by `changes` and its uninstaller's signature
// resource carrying the signature of its uninstaller for `softwareName`: the resource is
// reserved larger, and the image rebuilt, until the signature fits.
bool signUninstaller(ByteView stub, ResourceChanges changes, Signer& signer, const Text& softwareName,
                     ByteBuffer& image, std::string& error);

}  // namespace gbsetup::packer
