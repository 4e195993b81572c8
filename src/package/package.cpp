#include "package/package.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "package/md5.h"

namespace gbsetup {
namespace {

// Stored in GBK: this file is compiled with the GBK execution character set.
const Text kDefaultLicenceTitle = "许可协议";
const Text kDefaultLicenceText = "软件使用许可协议：无";
const Text kDefaultInstallTitle = "安装";
const Text kDefaultInstallText = "欢迎软件安装使用本软件";

Text withDefault(Text value, const Text& fallback) { return textEquals(value, Text()) ? fallback : value; }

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

constexpr std::size_t longestMarker() {
    std::size_t longest = std::char_traits<char>::length(kIntegrityMarkers.close);
    longest = std::max(longest, std::char_traits<char>::length(kInstallDataMarkers.close));
    for (const FieldFormat& f : kFieldFormats) longest = std::max(longest, std::char_traits<char>::length(f.close));
    return longest;
}
static_assert(longestMarker() <= kWindowOverlap, "a marker read at a window's end must fit in the overlap");

// Where a section's value lies in the package.
struct Span {
    bool found = false;
    std::size_t offset = 0;
    std::size_t size = 0;
};

// A section as the scan finds it: the first opening marker, then the first closing marker at
// or after the value's start. Positions count from 0 in the package; a window holds the
// package's bytes from windowStart on.
class SectionSearch {
public:
    SectionSearch(const char* open, const char* close)
        : open_(open), close_(close), openLength_(std::strlen(open)), closeLength_(std::strlen(close)) {}

    // Looks at the marker that may start at p; positions come in increasing order.
    void look(ByteView window, std::size_t windowStart, std::size_t p) {
        if (openAt_ == kNotFound) {
            if (matches(window, p - windowStart, open_, openLength_)) openAt_ = p;
        } else if (closeAt_ == kNotFound && p >= valueStart() &&
                   matches(window, p - windowStart, close_, closeLength_)) {
            closeAt_ = p;
        }
    }

    bool opened() const { return openAt_ != kNotFound; }
    bool closed() const { return closeAt_ != kNotFound; }
    std::size_t valueStart() const { return openAt_ + openLength_; }
    std::size_t closeAt() const { return closeAt_; }
    // The value, when both markers lie wholly before `end`; else nothing.
    Span value(std::size_t end) const {
        if (!closed() || closeAt_ + closeLength_ > end) return Span();
        return Span{true, valueStart(), closeAt_ - valueStart()};
    }

private:
    static bool matches(ByteView window, std::size_t at, const char* marker, std::size_t length) {
        return window.size() - at >= length && std::memcmp(window.data() + at, marker, length) == 0;
    }

    const char* open_;
    const char* close_;
    std::size_t openLength_;
    std::size_t closeLength_;
    std::size_t openAt_ = kNotFound;
    std::size_t closeAt_ = kNotFound;
};

struct PackageSpans {
    Span installData;
    Span integrity;
    std::array<Span, kFieldCount> fields;
    Text computedDigest = computePackageDigest(ByteView());
};

// Each chunk is first searched for markers, then hashed as far as it belongs to the install
// data: one pass over the package, each byte read twice while it is in the cache. Every
// marker starts with "<" and goes on with "/" or a GBK lead byte, so memchr finds the few
// places worth comparing. Field sections are only looked for inside the install data: a
// field marker that would run past the install data's closing marker cannot occur, since a
// "<" is never inside a marker, but the end is still checked when the values are taken.
// Markers are looked for where they start, so a window is read kWindowOverlap bytes longer.
PackageSpans scanSpans(ByteWindows& package, std::size_t chunkSize) {
    SectionSearch data(kInstallDataMarkers.open, kInstallDataMarkers.close);
    SectionSearch integrity(kIntegrityMarkers.open, kIntegrityMarkers.close);
    std::vector<SectionSearch> fields;
    fields.reserve(kFieldCount);
    for (const FieldFormat& f : kFieldFormats) fields.emplace_back(f.open, f.close);

    Md5 md5;
    const std::size_t size = package.size();
    const std::size_t windowSize = std::max<std::size_t>(package.windowSize(), 1);
    if (chunkSize == 0) chunkSize = kPackageScanChunk;
    for (std::size_t start = 0; start < size; start += windowSize) {
        const std::size_t windowEnd = start + std::min(windowSize, size - start);
        const std::size_t wanted = std::min(windowEnd - start + kWindowOverlap, size - start);
        const ByteView window = package.view(start, wanted);
        if (window.size() != wanted) return PackageSpans();
        const std::uint8_t* const base = window.data();
        for (std::size_t chunk = start; chunk < windowEnd; chunk += chunkSize) {
            const std::size_t chunkEnd = std::min(windowEnd, chunk + chunkSize);
            for (std::size_t p = chunk; p < chunkEnd; ++p) {
                const auto* hit = static_cast<const std::uint8_t*>(std::memchr(base + (p - start), '<', chunkEnd - p));
                if (!hit) break;
                p = start + static_cast<std::size_t>(hit - base);
                if (size - p < 2 || (hit[1] != '/' && hit[1] < 0x81)) continue;
                const bool inData = data.opened() && !data.closed() && p >= data.valueStart();
                data.look(window, start, p);
                integrity.look(window, start, p);
                if (inData && !data.closed()) {
                    for (SectionSearch& field : fields) field.look(window, start, p);
                }
            }
            if (data.opened()) {
                const std::size_t from = std::max(chunk, data.valueStart());
                const std::size_t to = data.closed() ? std::min(chunkEnd, data.closeAt()) : chunkEnd;
                if (from < to) md5.update(base + (from - start), to - from);
            }
        }
    }

    PackageSpans spans;
    spans.integrity = integrity.value(size);
    if (data.closed()) {
        spans.installData = data.value(size);
        const std::size_t dataEnd = data.closeAt();
        for (std::size_t f = 0; f < kFieldCount; ++f) spans.fields[f] = fields[f].value(dataEnd);
        spans.computedDigest = digestFromInstallDataHash(md5.finishHex());
    }
    return spans;
}

ByteView viewOfSpan(ByteView package, const Span& span) {
    return span.found ? ByteView(package.data() + span.offset, span.size) : ByteView();
}

ByteBuffer copyOfSpan(ByteWindows& package, const Span& span) {
    return PackageBytes(package, span.offset, span.size).toBuffer();
}

// The settings from the scan's field values; the archive is given apart.
PackageReading readFields(const Text& storedDigest, const Text& computedDigest,
                          const std::array<ByteView, kFieldCount>& fields, const PackageBytes& archive) {
    PackageReading reading;
    reading.storedDigest = storedDigest;
    reading.computedDigest = computedDigest;
    if (!textEquals(storedDigest, computedDigest)) {
        reading.verdict = PackageVerdict::Incomplete;
        return reading;
    }
    auto field = [&](Field f) { return fields[static_cast<std::size_t>(f)]; };
    auto text = [&](Field f) { return bytesToText(field(f)); };
    InstallerSettings& s = reading.settings;
    s.archiveBytes = archive;
    if (s.archiveBytes.empty()) {
        reading.verdict = PackageVerdict::Damaged;
        return reading;
    }
    s.licenceTitle = withDefault(text(Field::LicenceTitle), kDefaultLicenceTitle);
    s.licenceText = withDefault(text(Field::LicenceText), kDefaultLicenceText);
    s.installTitle = withDefault(text(Field::InstallTitle), kDefaultInstallTitle);
    s.installText = withDefault(text(Field::InstallText), kDefaultInstallText);
    s.iconBytes = field(Field::Icon).toBuffer();
    s.coverBytes = field(Field::Cover).toBuffer();
    s.runAfterInstall = text(Field::RunAfterInstall);
    s.processesToEnd = text(Field::ProcessesToEnd);
    s.desktopShortcut = text(Field::DesktopShortcut);
    s.softwareName = text(Field::SoftwareName);
    s.errorWebPage = text(Field::ErrorWebPage);
    reading.verdict = PackageVerdict::Accepted;
    return reading;
}

}  // namespace

PackageScan scanPackage(ByteView package, std::size_t chunkSize) {
    WholeView whole(package);
    const PackageSpans spans = scanSpans(whole, chunkSize);
    PackageScan scan;
    scan.storedDigest = bytesToText(viewOfSpan(package, spans.integrity));
    scan.computedDigest = spans.computedDigest;
    scan.installData = viewOfSpan(package, spans.installData);
    for (std::size_t f = 0; f < kFieldCount; ++f) scan.fields[f] = viewOfSpan(package, spans.fields[f]);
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
    const PackageScan scan = scanPackage(package);
    return readFields(scan.storedDigest, scan.computedDigest, scan.fields, PackageBytes(scan.field(Field::Archive)));
}

PackageReading readPackage(ByteWindows& package, std::size_t chunkSize) {
    const PackageSpans spans = scanSpans(package, chunkSize);
    const ByteBuffer storedDigest = copyOfSpan(package, spans.integrity);
    bool copied = storedDigest.size() == spans.integrity.size;
    // Only the archive is large; the other values are copied, so that they are in memory at once.
    const std::size_t archiveIndex = static_cast<std::size_t>(Field::Archive);
    std::array<ByteBuffer, kFieldCount> copies;
    std::array<ByteView, kFieldCount> fields;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (f == archiveIndex) continue;
        copies[f] = copyOfSpan(package, spans.fields[f]);
        copied = copied && copies[f].size() == spans.fields[f].size;
        fields[f] = copies[f];
    }
    if (!copied) return readPackage(ByteView());
    const Span& archive = spans.fields[archiveIndex];
    return readFields(bytesToText(storedDigest), spans.computedDigest, fields,
                      PackageBytes(package, archive.offset, archive.size));
}

const char* fieldName(Field field) {
    static const char* const names[kFieldCount] = {
        "archiveBytes", "licenceTitle",    "licenceText",    "installTitle",    "installText",  "iconBytes",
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
