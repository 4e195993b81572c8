#include "package/package.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "package/md5.h"

namespace gbsetup {
namespace {

// Stored in GBK: this file is compiled with the GBK execution character set.
const Text kDefaultLicenceTitle = "许可协议";
const Text kDefaultLicenceText = "软件使用许可协议：无";
const Text kDefaultInstallTitle = "安装";
const Text kDefaultInstallText = "欢迎软件安装使用本软件";

Text withDefault(Text value, const Text& fallback) {
    return textEquals(value, Text()) ? fallback : value;
}

// The chain of three MD5 sums after the first, over the install data.
Text digestFromInstallDataHash(const Text& h1) {
    const Text r1 = rightText(h1, 6);
    const Text b1 = concatText({Text(kDigestPrefix, kDigestPrefixLength), h1, r1});
    const Text h2 = md5Hex(b1.data(), b1.size());
    const Text r2 = rightText(h2, 10);
    const Text b2 = concatText({b1, h2, h2});
    const Text h3 = md5Hex(b2.data(), b2.size());
    const Text r3 = rightText(h3, 6);
    return concatText({r1, r2, h3, r3});
}

void append(ByteBuffer& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void appendText(ByteBuffer& out, const char* text) { append(out, viewOf(text)); }

}  // namespace

namespace {

constexpr std::size_t kNotFound = SIZE_MAX;

// A section as the scan finds it: the first opening marker, then the first closing marker at
// or after the value's start. Positions count from 0 in the package.
class SectionSearch {
public:
    SectionSearch(const char* open, const char* close)
        : open_(open), close_(close), openLength_(std::strlen(open)), closeLength_(std::strlen(close)) {}

    // Looks at the marker that may start at p; positions come in increasing order.
    void look(ByteView package, std::size_t p) {
        if (openAt_ == kNotFound) {
            if (matches(package, p, open_, openLength_)) openAt_ = p;
        } else if (closeAt_ == kNotFound && p >= valueStart() && matches(package, p, close_, closeLength_)) {
            closeAt_ = p;
        }
    }

    bool opened() const { return openAt_ != kNotFound; }
    bool closed() const { return closeAt_ != kNotFound; }
    std::size_t valueStart() const { return openAt_ + openLength_; }
    std::size_t closeAt() const { return closeAt_; }
    // The value, when both markers lie wholly before `end`; else nothing.
    ByteView value(ByteView package, std::size_t end) const {
        if (!closed() || closeAt_ + closeLength_ > end) return ByteView();
        return ByteView(package.data() + valueStart(), closeAt_ - valueStart());
    }

private:
    static bool matches(ByteView package, std::size_t p, const char* marker, std::size_t length) {
        return package.size() - p >= length && std::memcmp(package.data() + p, marker, length) == 0;
    }

    const char* open_;
    const char* close_;
    std::size_t openLength_;
    std::size_t closeLength_;
    std::size_t openAt_ = kNotFound;
    std::size_t closeAt_ = kNotFound;
};

}  // namespace

// Each chunk is first searched for markers, then hashed as far as it belongs to the install
// data: one pass over the package, each byte read twice while it is in the cache. Every
// marker starts with "<" and goes on with "/" or a GBK lead byte, so memchr finds the few
// places worth comparing. Field sections are only looked for inside the install data: a
// field marker that would run past the install data's closing marker cannot occur, since a
// "<" is never inside a marker, but the end is still checked when the values are taken.
PackageScan scanPackage(ByteView package, std::size_t chunkSize) {
    SectionSearch data(kInstallDataMarkers.open, kInstallDataMarkers.close);
    SectionSearch integrity(kIntegrityMarkers.open, kIntegrityMarkers.close);
    std::vector<SectionSearch> fields;
    fields.reserve(kFieldCount);
    for (const FieldFormat& f : kFieldFormats) fields.emplace_back(f.open, f.close);

    Md5 md5;
    const std::uint8_t* const base = package.data();
    const std::size_t size = package.size();
    if (chunkSize == 0) chunkSize = kPackageScanChunk;
    for (std::size_t chunk = 0; chunk < size; chunk += chunkSize) {
        const std::size_t chunkEnd = std::min(size, chunk + chunkSize);
        for (std::size_t p = chunk; p < chunkEnd; ++p) {
            const auto* hit = static_cast<const std::uint8_t*>(std::memchr(base + p, '<', chunkEnd - p));
            if (!hit) break;
            p = static_cast<std::size_t>(hit - base);
            if (size - p < 2 || (hit[1] != '/' && hit[1] < 0x81)) continue;
            const bool inData = data.opened() && !data.closed() && p >= data.valueStart();
            data.look(package, p);
            integrity.look(package, p);
            if (inData && !data.closed()) {
                for (SectionSearch& field : fields) field.look(package, p);
            }
        }
        if (data.opened()) {
            const std::size_t from = std::max(chunk, data.valueStart());
            const std::size_t to = data.closed() ? std::min(chunkEnd, data.closeAt()) : chunkEnd;
            if (from < to) md5.update(base + from, to - from);
        }
    }

    PackageScan scan;
    scan.storedDigest = bytesToText(integrity.value(package, size));
    if (data.closed()) {
        scan.installData = data.value(package, size);
        const std::size_t dataEnd = data.closeAt();
        for (std::size_t f = 0; f < kFieldCount; ++f) scan.fields[f] = fields[f].value(package, dataEnd);
        scan.computedDigest = digestFromInstallDataHash(md5.finishHex());
    } else {
        scan.computedDigest = computePackageDigest(ByteView());
    }
    return scan;
}

ByteView extractField(ByteView haystack, const Text& open, const Text& close) {
    const ByteBuffer openBytes = textToBytes(open);
    const ByteBuffer closeBytes = textToBytes(close);
    const std::int32_t openAt = findBytes(haystack, openBytes);
    if (openAt == -1) return ByteView();
    const std::int32_t valueAt = openAt + bytesLength(openBytes);
    const std::int32_t closeAt = findBytes(haystack, closeBytes, valueAt);
    if (closeAt == -1) return ByteView();
    return midBytes(haystack, valueAt, closeAt - valueAt);
}

Text computePackageDigest(ByteView installData) {
    return digestFromInstallDataHash(md5Hex(installData.data(), installData.size()));
}

ByteView rawField(ByteView installData, Field field) {
    const FieldFormat& f = fieldFormat(field);
    return extractField(installData, f.open, f.close);
}

PackageReading readPackage(ByteView package) {
    PackageReading reading;
    const PackageScan scan = scanPackage(package);
    reading.storedDigest = scan.storedDigest;
    reading.computedDigest = scan.computedDigest;
    if (!scan.digestMatches()) {
        reading.verdict = PackageVerdict::Incomplete;
        return reading;
    }
    auto text = [&](Field f) { return bytesToText(scan.field(f)); };
    InstallerSettings& s = reading.settings;
    s.archiveBytes = scan.field(Field::Archive);
    if (s.archiveBytes.empty()) {
        reading.verdict = PackageVerdict::Damaged;
        return reading;
    }
    s.licenceTitle = withDefault(text(Field::LicenceTitle), kDefaultLicenceTitle);
    s.licenceText = withDefault(text(Field::LicenceText), kDefaultLicenceText);
    s.installTitle = withDefault(text(Field::InstallTitle), kDefaultInstallTitle);
    s.installText = withDefault(text(Field::InstallText), kDefaultInstallText);
    s.iconBytes = scan.field(Field::Icon).toBuffer();
    s.coverBytes = scan.field(Field::Cover).toBuffer();
    s.runAfterInstall = text(Field::RunAfterInstall);
    s.processesToEnd = text(Field::ProcessesToEnd);
    s.desktopShortcut = text(Field::DesktopShortcut);
    s.softwareName = text(Field::SoftwareName);
    s.errorWebPage = text(Field::ErrorWebPage);
    reading.verdict = PackageVerdict::Accepted;
    return reading;
}

const char* fieldName(Field field) {
    static const char* const names[kFieldCount] = {
        "archiveBytes", "licenceTitle",   "licenceText",     "installTitle", "installText",  "iconBytes",
        "coverBytes",   "runAfterInstall", "processesToEnd", "desktopShortcut", "softwareName", "errorWebPage"};
    return names[static_cast<std::size_t>(field)];
}

bool PackageWriter::checkTexts(std::string& error) const {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (kFieldFormats[i].kind == FieldKind::Text && findBytes(fields_.values[i], ByteBuffer{0}) != -1) {
            error = std::string(fieldName(static_cast<Field>(i))) + ": a text must not hold a NUL byte";
            return false;
        }
    }
    return true;
}

ByteBuffer PackageWriter::begin() {
    static_assert(Field::Archive == Field(0), "the archive is the install data's first section");
    ByteBuffer out;
    appendText(out, kInstallDataMarkers.open);
    const char* const archiveOpen = kFieldFormats[0].open;
    installData_.update(archiveOpen, std::strlen(archiveOpen));
    appendText(out, archiveOpen);
    return out;
}

void PackageWriter::addArchive(ByteView bytes) { installData_.update(bytes.data(), bytes.size()); }

ByteBuffer PackageWriter::end() {
    ByteBuffer rest;
    appendText(rest, kFieldFormats[0].close);
    for (std::size_t i = 1; i < kFieldCount; ++i) {
        appendText(rest, kFieldFormats[i].open);
        append(rest, fields_.values[i]);
        appendText(rest, kFieldFormats[i].close);
    }
    installData_.update(rest.data(), rest.size());
    digest_ = digestFromInstallDataHash(installData_.finishHex());
    appendText(rest, kInstallDataMarkers.close);
    appendText(rest, kIntegrityMarkers.open);
    append(rest, viewOf(digest_));
    appendText(rest, kIntegrityMarkers.close);
    return rest;
}

bool writePackage(const PackageFields& fields, ByteBuffer& package, std::string& error) {
    PackageWriter writer(fields);
    if (!writer.checkTexts(error)) return false;
    const ByteBuffer& archive = fields[Field::Archive];
    ByteBuffer out = writer.begin();
    writer.addArchive(archive);
    out.reserve(out.size() + archive.size() + 4096);
    append(out, archive);
    append(out, writer.end());

    // Sections are found by their markers alone, so a value can hide a later section or
    // end its own early. Read everything back the way the installer does.
    const PackageScan readBack = scanPackage(out);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field f = static_cast<Field>(i);
        if (!bytesEquals(readBack.fields[i], fields.values[i])) {
            error = std::string(fieldName(f)) +
                    ": the value holds a section marker, so the installer would not read it back unchanged";
            return false;
        }
    }
    const Text& digest = writer.digest();
    const std::size_t dataStart = std::strlen(kInstallDataMarkers.open);
    const std::size_t tail = std::strlen(kInstallDataMarkers.close) + std::strlen(kIntegrityMarkers.open) +
                             digest.size() + std::strlen(kIntegrityMarkers.close);
    const ByteView data(out.data() + dataStart, out.size() - dataStart - tail);
    if (!bytesEquals(readBack.installData, data) || !textEquals(readBack.storedDigest, digest) ||
        !readBack.digestMatches()) {
        error = "archiveBytes: the install data holds a package marker, so the installer would refuse it";
        return false;
    }
    package = std::move(out);
    return true;
}

}  // namespace gbsetup
