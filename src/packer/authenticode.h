// Authenticode signatures of PE files, as far as the packer checks them: whether the bytes
// a signature covers are still those its digest was made over. The certificates, and the
// signature over that digest, are not checked: that is the system's part, with its roots.
#pragma once

#include <string>
#include <vector>

#include "package/text.h"
#include "packer/sha.h"

namespace gbsetup::packer {

enum class SignatureState {
    Unsigned,       // no certificate table
    Intact,         // the digest recomputed over the file is the one the signature holds
    Altered,        // it is not: the signed bytes changed
    Damaged,        // a certificate table that is not one signature the packer can read
    UnknownDigest,  // a digest algorithm the packer does not compute
};

struct SignatureCheck {
    SignatureState state = SignatureState::Unsigned;
    std::string digest;                  // the digest algorithm: "sha256", or its object identifier when unknown
    std::string problem;                 // what is damaged, for Damaged
    std::vector<SignatureCheck> nested;  // the signatures nested in it, checked alike
};

// The first signature of the certificate table, and the signatures nested in it (those a
// second signing adds, as dual signing with SHA-1 and SHA-256 does; signing tools nest every
// further signature in the first, so a signature nested deeper is not looked at).
SignatureCheck checkSignature(ByteView file);

// The Authenticode digest: every byte before the certificate table (of the whole file when
// unsigned) but the checksum and the security directory entry. False when no PE image.
bool authenticodeDigest(ByteView file, HashKind kind, std::vector<std::uint8_t>& digest);

}  // namespace gbsetup::packer
