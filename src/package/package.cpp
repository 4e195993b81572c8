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

// One pass instead of twelve lookups, each of which would cross the whole archive again.
std::array<ByteView, kFieldCount> readFields(ByteView data) {
    std::array<std::size_t, kFieldCount> firstOpen;
    firstOpen.fill(SIZE_MAX);
    std::array<std::vector<std::size_t>, kFieldCount> closes;
    const std::uint8_t* const base = data.data();
    const std::size_t size = data.size();
    for (std::size_t p = 0; p < size;) {
        const auto* hit = static_cast<const std::uint8_t*>(std::memchr(base + p, '<', size - p));
        if (!hit) break;
        p = static_cast<std::size_t>(hit - base);
        // Every marker is "<" and then "/" or a GBK lead byte: most "<" in compressed data stop here.
        if (size - p < 2 || (hit[1] != '/' && hit[1] < 0x81)) {
            ++p;
            continue;
        }
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const FieldFormat& format = kFieldFormats[f];
            const std::size_t openLength = std::strlen(format.open);
            const std::size_t closeLength = openLength + 1;
            if (firstOpen[f] == SIZE_MAX && size - p >= openLength && std::memcmp(hit, format.open, openLength) == 0) {
                firstOpen[f] = p;
            } else if (size - p >= closeLength && std::memcmp(hit, format.close, closeLength) == 0) {
                closes[f].push_back(p);
            }
        }
        ++p;
    }
    std::array<ByteView, kFieldCount> values;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (firstOpen[f] == SIZE_MAX) continue;
        const std::size_t valueAt = firstOpen[f] + std::strlen(kFieldFormats[f].open);
        const auto close = std::lower_bound(closes[f].begin(), closes[f].end(), valueAt);
        if (close != closes[f].end()) values[f] = ByteView(base + valueAt, *close - valueAt);
    }
    return values;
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

PackageDigests readPackageDigests(ByteView package) {
    PackageDigests digests;
    digests.storedDigest = bytesToText(extractField(package, kIntegrityMarkers.open, kIntegrityMarkers.close));
    digests.installData = extractField(package, kInstallDataMarkers.open, kInstallDataMarkers.close);
    digests.computedDigest = computePackageDigest(digests.installData);
    return digests;
}

PackageReading readPackage(ByteView package) {
    PackageReading reading;
    const PackageDigests digests = readPackageDigests(package);
    reading.storedDigest = digests.storedDigest;
    reading.computedDigest = digests.computedDigest;
    if (!digests.match()) {
        reading.verdict = PackageVerdict::Incomplete;
        return reading;
    }
    const std::array<ByteView, kFieldCount> fields = readFields(digests.installData);
    auto raw = [&](Field f) { return fields[static_cast<std::size_t>(f)]; };
    auto text = [&](Field f) { return bytesToText(raw(f)); };
    InstallerSettings& s = reading.settings;
    s.archiveBytes = raw(Field::Archive).toBuffer();
    if (bytesEquals(s.archiveBytes, ByteBuffer())) {
        reading.verdict = PackageVerdict::Damaged;
        return reading;
    }
    s.licenceTitle = withDefault(text(Field::LicenceTitle), kDefaultLicenceTitle);
    s.licenceText = withDefault(text(Field::LicenceText), kDefaultLicenceText);
    s.installTitle = withDefault(text(Field::InstallTitle), kDefaultInstallTitle);
    s.installText = withDefault(text(Field::InstallText), kDefaultInstallText);
    s.iconBytes = raw(Field::Icon).toBuffer();
    s.coverBytes = raw(Field::Cover).toBuffer();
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
    const ByteView readData = extractField(out, kInstallDataMarkers.open, kInstallDataMarkers.close);
    const std::array<ByteView, kFieldCount> readBack = readFields(readData);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field f = static_cast<Field>(i);
        if (!bytesEquals(readBack[i], fields.values[i])) {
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
    if (!bytesEquals(readData, data) ||
        !textEquals(bytesToText(extractField(out, kIntegrityMarkers.open, kIntegrityMarkers.close)), digest)) {
        error = "archiveBytes: the install data holds a package marker, so the installer would refuse it";
        return false;
    }
    package = std::move(out);
    return true;
}

}  // namespace gbsetup
