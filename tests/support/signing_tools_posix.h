// Test support: a test certificate made with openssl, and files signed and verified with
// osslsigncode, as an author signs installers on Linux.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/commands_posix.h"

namespace gbsetup::testing {

// A self-signed certificate, folder/cert.pem, and its key, folder/key.pem.
inline bool makeTestCertificate(const std::filesystem::path& folder) {
    return shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=gbsetup-test -keyout " +
                 shellQuoted(folder / "key.pem") + " -out " + shellQuoted(folder / "cert.pem") + " >/dev/null 2>&1") ==
           0;
}

// The signing command with that certificate, as a config's sign lists it.
inline std::vector<std::string> osslsigncodeCommand(const std::filesystem::path& folder,
                                                    const std::string& digest = "sha256") {
    return {"osslsigncode", "sign",
            "-certs",       (folder / "cert.pem").string(),
            "-key",         (folder / "key.pem").string(),
            "-h",           digest,
            "-in",          "{in}",
            "-out",         "{out}"};
}

// With `nest`, the signature is added inside the one `in` has already, as dual signing does.
inline int osslsign(const std::filesystem::path& folder, const std::filesystem::path& in,
                    const std::filesystem::path& out, const std::string& digest = "sha256", bool nest = false) {
    return shell(std::string("osslsigncode sign ") + (nest ? "-nest " : "") + "-certs " +
                 shellQuoted(folder / "cert.pem") + " -key " + shellQuoted(folder / "key.pem") + " -h " + digest +
                 " -in " + shellQuoted(in) + " -out " + shellQuoted(out) + " >/dev/null 2>&1");
}

// osslsigncode's verdict on a signed file with the test certificate as the only root.
inline bool osslVerifies(const std::filesystem::path& folder, const std::filesystem::path& file) {
    return shell("osslsigncode verify -CAfile " + shellQuoted(folder / "cert.pem") + " " + shellQuoted(file) +
                 " >/dev/null 2>&1") == 0;
}

// The digest that osslsigncode computes over a signed file ("Calculated message digest"), in
// lowercase hexadecimal; empty when it prints none.
inline std::string osslCalculatedDigest(const std::filesystem::path& folder, const std::filesystem::path& file) {
    const CommandResult verify = shellOutput(
        "osslsigncode verify -CAfile " + shellQuoted(folder / "cert.pem") + " " + shellQuoted(file), folder);
    const std::string label = "Calculated message digest : ";
    const std::size_t at = verify.out.find(label);
    if (at == std::string::npos) return {};
    std::string hex =
        verify.out.substr(at + label.size(), verify.out.find_first_of(" \n", at + label.size()) - (at + label.size()));
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

}  // namespace gbsetup::testing
