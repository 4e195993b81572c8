/*
 * Checks whether the bytes an Authenticode signature covers still match the digest it holds.
 * checkSignature finds the certificate table through the PE layout and hands the PKCS #7 data of
 * its first entry to a SignatureChecker, which walks the DER down to the digest and its algorithm,
 * hashes the file with authenticodeDigest and compares the two. Signatures nested in the first go
 * through the same checker, so an algorithm that occurs twice is hashed once. The parsed pieces
 * are views into the caller's bytes, which must stay alive during the check. The parsing functions
 * return nullptr on success and a message on failure.
 */
#include "packer/authenticode.h"

#include <cstring>
#include <iterator>

#include "package/little_endian.h"
#include "package/pe_payload.h"

namespace gbsetup::packer {
namespace {

// One DER element: a single-byte tag and its content. Indefinite lengths are not DER.
struct Der {
    std::uint8_t tag = 0;
    ByteView content;
};

constexpr std::uint8_t kSequence = 0x30, kSet = 0x31, kOid = 0x06, kOctetString = 0x04, kInteger = 0x02,
                       kExplicit0 = 0xA0, kUnsignedAttributes = 0xA1;

// Takes the first element off `rest`.
bool take(ByteView& rest, Der& element) {
    // A tag whose low five bits are all set continues in further bytes. Der holds a single tag
    // byte, so such an element is refused.
    if (rest.size() < 2 || (rest[0] & 0x1F) == 0x1F) return false;
    element.tag = rest[0];
    std::size_t length = rest[1], header = 2;
    // With the high bit set, the byte tells how many length bytes follow: 0x82 0x01 0x00 means two
    // of them, a length of 256 and a header of 4 bytes. Without it, the byte is the length itself.
    if (length & 0x80) {
        const std::size_t count = length & 0x7F;
        // A count of 0 is the indefinite form. At most four bytes keep the length within 32 bits,
        // so the shifts below cannot overflow a 32-bit size_t.
        if (count == 0 || count > 4 || rest.size() < 2 + count) return false;
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = length << 8 | rest[2 + i];
        header += count;
    }
    // The header is known to fit in rest, so the subtraction cannot wrap, while adding header and
    // length could on a 32-bit size_t.
    if (length > rest.size() - header) return false;
    element.content = ByteView(rest.data() + header, length);
    rest = ByteView(rest.data() + header + length, rest.size() - header - length);
    return true;
}

// On a wrong tag the element has already been taken off rest, so a caller cannot try another tag
// on the same element. The callers here give up on false.
bool takeTagged(ByteView& rest, std::uint8_t tag, Der& element) { return take(rest, element) && element.tag == tag; }

bool isOid(const Der& element, std::initializer_list<std::uint8_t> encoded) {
    return element.tag == kOid && element.content.size() == encoded.size() &&
           std::memcmp(element.content.data(), encoded.begin(), encoded.size()) == 0;
}

// The first byte packs two numbers as 40 * first + second: 0x2A is 42, which gives 1.2. The others
// are in base 128, with the high bit set on each byte but a number's last: 0x86 0x48 gives 6 * 128
// + 72 = 840.
std::string dottedOid(ByteView oid) {
    if (oid.empty()) return "?";
    std::string dotted = std::to_string(oid[0] / 40) + "." + std::to_string(oid[0] % 40);
    std::uint64_t arc = 0;
    for (std::size_t i = 1; i < oid.size(); ++i) {
        arc = arc << 7 | (oid[i] & 0x7F);
        if (!(oid[i] & 0x80)) {
            dotted += "." + std::to_string(arc);
            arc = 0;
        }
    }
    return dotted;
}

struct DigestAlgorithm {
    const char* oid;  // the encoded object identifier
    HashKind kind;
};
// None of these encodings holds a zero byte, so strlen gives their true length; one with a zero
// byte would need its length stored. An entry's index is also its slot in SignatureChecker's
// digests_.
const DigestAlgorithm kDigestAlgorithms[] = {
    {"\x2A\x86\x48\x86\xF7\x0D\x02\x05", HashKind::Md5},
    {"\x2B\x0E\x03\x02\x1A", HashKind::Sha1},
    {"\x60\x86\x48\x01\x65\x03\x04\x02\x01", HashKind::Sha256},
    {"\x60\x86\x48\x01\x65\x03\x04\x02\x02", HashKind::Sha384},
    {"\x60\x86\x48\x01\x65\x03\x04\x02\x03", HashKind::Sha512},
};

// What a signature says it signed: its digest algorithm's OID and the digest, from
// ContentInfo { signedData, [0] SignedData { version, digestAlgorithms, contentInfo {
// SpcIndirectDataContent's OID, [0] { data, DigestInfo { algorithm, digest } } },
// [0] certificates, [1] crls, signerInfos } }; and the signatures nested in the signer infos'
// unsigned attributes, each a ContentInfo of its own (dual signing: SHA-1 and SHA-256).
struct SignedDigest {
    // Views into the PKCS #7 bytes that were parsed, not copies.
    ByteView algorithm, digest;
    std::vector<ByteView> nested;
};

// Takes the content of the signer infos' SET and appends to nested what it finds in each signer
// info. Finding nothing is a success too, with nested left as it was.
const char* readNestedSignatures(ByteView signerInfos, std::vector<ByteView>& nested) {
    while (!signerInfos.empty()) {
        Der signerInfo, field;
        if (!takeTagged(signerInfos, kSequence, signerInfo)) return "a signer info is not DER";
        ByteView fields = signerInfo.content;
        while (!fields.empty()) {
            if (!take(fields, field)) return "a signer info is not DER";
            // The fields before the unsigned attributes are passed over by tag alone, so optional
            // ones among them need no handling of their own.
            if (field.tag != kUnsignedAttributes) continue;
            for (ByteView attributes = field.content; !attributes.empty();) {
                Der attribute, type, values, value;
                if (!takeTagged(attributes, kSequence, attribute)) return "an unsigned attribute is not DER";
                ByteView rest = attribute.content;
                if (!takeTagged(rest, kOid, type) || !takeTagged(rest, kSet, values))
                    return "an unsigned attribute is not DER";
                if (!isOid(type, {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x04, 0x01}))  // nested signature
                    continue;
                for (ByteView each = values.content; !each.empty();) {
                    // The start is kept because take gives only the content, while
                    // readSignedDigest expects a nested signature whole, with its own tag and
                    // length bytes. After the take, each.data() is the end of the element.
                    const std::uint8_t* start = each.data();
                    if (!takeTagged(each, kSequence, value)) return "a nested signature is not DER";
                    nested.emplace_back(start, static_cast<std::size_t>(each.data() - start));
                }
            }
        }
    }
    return nullptr;
}

// Each take moves rest past one element, and setting rest to an element's content goes one level
// down. The algorithm and digest are filled in before the signer infos are read, so they mean
// something only when nullptr is returned.
const char* readSignedDigest(ByteView pkcs7, SignedDigest& signedDigest) {
    Der contentInfo, type, wrapped, signedData, version, algorithms, inner, innerType, innerWrapped, indirect, data,
        digestInfo, algorithmId, oid, value;
    ByteView rest = pkcs7;
    if (!takeTagged(rest, kSequence, contentInfo)) return "the signature is not DER";
    rest = contentInfo.content;
    if (!takeTagged(rest, kOid, type) ||
        !isOid(type, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02}) ||  // signedData
        !takeTagged(rest, kExplicit0, wrapped))
        return "the signature is not PKCS #7 signed data";
    rest = wrapped.content;
    if (!takeTagged(rest, kSequence, signedData)) return "the signed data is not DER";
    ByteView signedFields = signedData.content;
    // The version and the set of algorithms are taken only to get past them. The algorithm that
    // counts is the one beside the digest, in DigestInfo.
    if (!takeTagged(signedFields, kInteger, version) || !takeTagged(signedFields, kSet, algorithms) ||
        !takeTagged(signedFields, kSequence, inner))
        return "the signed data lacks its content";
    rest = inner.content;
    if (!takeTagged(rest, kOid, innerType) ||
        !isOid(innerType, {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x04}) ||  // SpcIndirectDataContent
        !takeTagged(rest, kExplicit0, innerWrapped))
        return "the signed content is not an Authenticode digest";
    rest = innerWrapped.content;
    if (!takeTagged(rest, kSequence, indirect)) return "the Authenticode digest is not DER";
    rest = indirect.content;
    if (!takeTagged(rest, kSequence, data) || !takeTagged(rest, kSequence, digestInfo))
        return "the Authenticode digest lacks its digest";
    rest = digestInfo.content;
    if (!takeTagged(rest, kSequence, algorithmId) || !takeTagged(rest, kOctetString, value))
        return "the Authenticode digest lacks its digest";
    ByteView idRest = algorithmId.content;
    if (!takeTagged(idRest, kOid, oid)) return "the Authenticode digest names no algorithm";
    signedDigest.algorithm = oid.content;
    signedDigest.digest = value.content;
    // The certificates and revocation lists, then the signer infos.
    Der field;
    // Certificates and revocation lists are optional and carry context tags, so the next SET is
    // the signer infos. The SET of digest algorithms was taken above and cannot be mistaken for
    // it.
    do {
        if (!take(signedFields, field)) return "the signed data lacks its signer infos";
    } while (field.tag != kSet);
    return readNestedSignatures(field.content, signedDigest.nested);
}

// One signature's check against the file; the file's digests, computed once per algorithm.
class SignatureChecker {
public:
    explicit SignatureChecker(ByteView file) : file_(file) {}

    // `nested`, when given, receives the signatures nested in this one.
    SignatureCheck check(ByteView pkcs7, std::vector<ByteView>* nested) {
        SignatureCheck result;
        // Starting as Damaged lets the early returns below set only the problem.
        result.state = SignatureState::Damaged;
        SignedDigest signedDigest;
        if (const char* problem = readSignedDigest(pkcs7, signedDigest)) {
            result.problem = problem;
            return result;
        }
        // Handed over before the digest is compared, so nested signatures are checked even when
        // this one is altered or uses an unknown algorithm.
        if (nested) *nested = std::move(signedDigest.nested);
        for (std::size_t k = 0; k < std::size(kDigestAlgorithms); ++k) {
            const DigestAlgorithm& known = kDigestAlgorithms[k];
            if (signedDigest.algorithm.size() != std::strlen(known.oid) ||
                std::memcmp(signedDigest.algorithm.data(), known.oid, signedDigest.algorithm.size()) != 0)
                continue;
            result.digest = hashName(known.kind);
            std::vector<std::uint8_t>& digest = digests_[k];
            // An empty slot means that this digest has not been computed yet.
            if (digest.empty() && !authenticodeDigest(file_, known.kind, digest)) {
                result.problem = "the image's headers cannot be read";
                return result;
            }
            // The sizes are compared first, so memcmp stays within a digest of the wrong length.
            const bool same = digest.size() == signedDigest.digest.size() &&
                              std::memcmp(digest.data(), signedDigest.digest.data(), digest.size()) == 0;
            result.state = same ? SignatureState::Intact : SignatureState::Altered;
            return result;
        }
        result.digest = dottedOid(signedDigest.algorithm);
        result.state = SignatureState::UnknownDigest;
        return result;
    }

private:
    ByteView file_;
    std::vector<std::uint8_t> digests_[std::size(kDigestAlgorithms)];
};

constexpr std::uint32_t kCertificateRevision = 0x0200, kPkcsSignedData = 0x0002;

}  // namespace

// Hashes three runs of the file. With the checksum at 200, the security entry at 280 and the end
// at 5000, they are bytes 0 to 199, 204 to 279 and 288 to 4999.
bool authenticodeDigest(ByteView file, HashKind kind, std::vector<std::uint8_t>& digest) {
    PeLayout layout;
    // The checksum must end before the security entry begins, or the length of the second run
    // would wrap around.
    if (!readPeLayout(file, layout) || layout.securityEntryAt == 0 || layout.checksumAt + 4 > layout.securityEntryAt)
        return false;
    const std::size_t end = layout.certificateStart ? layout.certificateStart : file.size();
    const std::unique_ptr<Hash> hash = makeHash(kind);
    hash->update(file.data(), layout.checksumAt);
    // The 4 bytes of the checksum and the 8 of the security entry are left out because signing
    // rewrites both: the entry holds the offset and size of the table that signing adds.
    hash->update(file.data() + layout.checksumAt + 4, layout.securityEntryAt - layout.checksumAt - 4);
    hash->update(file.data() + layout.securityEntryAt + 8, end - layout.securityEntryAt - 8);
    digest = hash->finish();
    return true;
}

SignatureCheck checkSignature(ByteView file) {
    SignatureCheck check;
    PeLayout layout;
    // A file that is not a readable PE image is reported like an unsigned one, with the default
    // state Unsigned.
    if (!readPeLayout(file, layout) || layout.certificateStart == 0) return check;
    check.state = SignatureState::Damaged;
    // The digest ends where the table starts, so bytes after the table would be covered by no
    // signature and must not pass as Intact.
    if (layout.certificateStart + layout.certificateSize != file.size()) {
        check.problem = "data follows the certificate table";
        return check;
    }
    const ByteView table(file.data() + layout.certificateStart, layout.certificateSize);
    // An entry starts with 8 bytes: its length (u32, these 8 included), a revision (u16) and a
    // type (u16). A length below 8 would make the subtraction for the signature's size wrap.
    if (table.size() < 8 || readLe32(table, 0) < 8 || readLe32(table, 0) > table.size()) {
        check.problem = "the certificate table is cut short";
        return check;
    }
    if (readLe16(table, 4) != kCertificateRevision || readLe16(table, 6) != kPkcsSignedData) {
        check.problem = "the certificate table's first entry is not a PKCS #7 signature";
        return check;
    }
    SignatureChecker checker(file);
    std::vector<ByteView> nested;
    // This assignment replaces the whole result, so the nested checks can be added only after it.
    check = checker.check(ByteView(table.data() + 8, readLe32(table, 0) - 8), &nested);
    for (const ByteView signature : nested) check.nested.push_back(checker.check(signature, nullptr));
    return check;
}

}  // namespace gbsetup::packer
