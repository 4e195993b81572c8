#include "package/package.h"

#include "package/md5.h"

namespace gbsetup {
namespace {

// Stored in GBK: this file is compiled with the GBK execution character set.
const Text kDefaultLicenceTitle = "许可协议";
const Text kDefaultLicenceText = "软件使用许可协议：无";
const Text kDefaultInstallTitle = "安装";
const Text kDefaultInstallText = "欢迎软件安装使用本软件";

Text textField(ByteView installData, Field f) { return bytesToText(rawField(installData, f)); }

Text withDefault(Text value, const Text& fallback) {
    return textEquals(value, Text()) ? fallback : value;
}

}  // namespace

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
    const Text h1 = md5Hex(installData.data(), installData.size());
    const Text r1 = rightText(h1, 6);
    const Text b1 = concatText({Text(kDigestPrefix, kDigestPrefixLength), h1, r1});
    const Text h2 = md5Hex(b1.data(), b1.size());
    const Text r2 = rightText(h2, 10);
    const Text b2 = concatText({b1, h2, h2});
    const Text h3 = md5Hex(b2.data(), b2.size());
    const Text r3 = rightText(h3, 6);
    return concatText({r1, r2, h3, r3});
}

ByteView rawField(ByteView installData, Field field) {
    const FieldFormat& f = fieldFormat(field);
    return extractField(installData, f.open, f.close);
}

PackageReading readPackage(ByteView package) {
    PackageReading reading;
    reading.storedDigest = bytesToText(extractField(package, kIntegrityMarkers.open, kIntegrityMarkers.close));
    const ByteView data = extractField(package, kInstallDataMarkers.open, kInstallDataMarkers.close);
    reading.computedDigest = computePackageDigest(data);
    if (!textEquals(reading.computedDigest, reading.storedDigest)) {
        reading.verdict = PackageVerdict::Incomplete;
        return reading;
    }
    InstallerSettings& s = reading.settings;
    s.archiveBytes = rawField(data, Field::Archive).toBuffer();
    if (bytesEquals(s.archiveBytes, ByteBuffer())) {
        reading.verdict = PackageVerdict::Damaged;
        return reading;
    }
    s.licenceTitle = withDefault(textField(data, Field::LicenceTitle), kDefaultLicenceTitle);
    s.licenceText = withDefault(textField(data, Field::LicenceText), kDefaultLicenceText);
    s.installTitle = withDefault(textField(data, Field::InstallTitle), kDefaultInstallTitle);
    s.installText = withDefault(textField(data, Field::InstallText), kDefaultInstallText);
    s.iconBytes = rawField(data, Field::Icon).toBuffer();
    s.coverBytes = rawField(data, Field::Cover).toBuffer();
    s.runAfterInstall = textField(data, Field::RunAfterInstall);
    s.processesToEnd = textField(data, Field::ProcessesToEnd);
    s.desktopShortcut = textField(data, Field::DesktopShortcut);
    s.softwareName = textField(data, Field::SoftwareName);
    s.errorWebPage = textField(data, Field::ErrorWebPage);
    reading.verdict = PackageVerdict::Accepted;
    return reading;
}

const char* fieldName(Field field) {
    static const char* const names[kFieldCount] = {
        "archiveBytes", "licenceTitle",   "licenceText",     "installTitle", "installText",  "iconBytes",
        "coverBytes",   "runAfterInstall", "processesToEnd", "desktopShortcut", "softwareName", "errorWebPage"};
    return names[static_cast<std::size_t>(field)];
}

bool writePackage(const PackageFields& fields, ByteBuffer& package, std::string& error) {
    auto append = [](ByteBuffer& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
    auto appendText = [&](ByteBuffer& out, const char* text) { append(out, viewOf(text)); };

    ByteBuffer data;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const FieldFormat& f = kFieldFormats[i];
        const ByteBuffer& value = fields.values[i];
        if (f.kind == FieldKind::Text && findBytes(value, ByteBuffer{0}) != -1) {
            error = std::string(fieldName(static_cast<Field>(i))) + ": a text must not hold a NUL byte";
            return false;
        }
        appendText(data, f.open);
        append(data, value);
        appendText(data, f.close);
    }
    const Text digest = computePackageDigest(data);

    ByteBuffer out;
    out.reserve(data.size() + 128);
    appendText(out, kInstallDataMarkers.open);
    append(out, data);
    appendText(out, kInstallDataMarkers.close);
    appendText(out, kIntegrityMarkers.open);
    append(out, viewOf(digest));
    appendText(out, kIntegrityMarkers.close);

    // Sections are found by their markers alone, so a value can hide a later section or
    // end its own early. Read everything back the way the installer does.
    const ByteView readData = extractField(out, kInstallDataMarkers.open, kInstallDataMarkers.close);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field f = static_cast<Field>(i);
        if (!bytesEquals(rawField(readData, f), fields.values[i])) {
            error = std::string(fieldName(f)) +
                    ": the value holds a section marker, so the installer would not read it back unchanged";
            return false;
        }
    }
    if (!bytesEquals(readData, data) ||
        !textEquals(bytesToText(extractField(out, kIntegrityMarkers.open, kIntegrityMarkers.close)), digest)) {
        error = "archiveBytes: the install data holds a package marker, so the installer would refuse it";
        return false;
    }
    package = std::move(out);
    return true;
}

}  // namespace gbsetup
