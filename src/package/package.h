// Reading, checking and writing the install package (layout in package_format.h).
#pragma once

#include <array>
#include <string>

#include "package/byte_windows.h"
#include "package/md5.h"
#include "package/package_format.h"
#include "package/text.h"

namespace gbsetup {

// The bytes strictly between the first `open` in haystack and the first `close` after it;
// empty when either is missing.
ByteView extractField(ByteView haystack, const Text& open, const Text& close);

// The 54-character digest of the install data's value.
Text computePackageDigest(ByteView installData);

struct InstallerSettings {
    // The archive where it lies in the package the settings were read from, valid while the
    // package's bytes are: in the installer, its own file, held mapped (whole or by windows)
    // until the program ends. Never copied whole.
    PackageBytes archiveBytes;
    Text licenceTitle;
    Text licenceText;
    Text installTitle;
    Text installText;
    ByteBuffer iconBytes;
    ByteBuffer coverBytes;
    Text runAfterInstall;
    Text processesToEnd;
    Text desktopShortcut;
    Text softwareName;
    Text errorWebPage;
};

enum class PackageVerdict {
    Accepted,
    Incomplete,  // digest mismatch: the incomplete-installer box
    Damaged,     // correct digest, no archive: the damaged-installer box
};

struct PackageReading {
    PackageVerdict verdict = PackageVerdict::Incomplete;
    Text computedDigest;
    Text storedDigest;
    InstallerSettings settings;  // filled only when accepted
};

// What the installer reads from a package, in one sequential pass: the install data (the
// bytes between the first "<安装数据>" and the first "</安装数据>" after it), the integrity
// text (its section is looked up in the whole package), the digest computed over the install
// data, and the twelve fields' raw values, each looked up in the install data only. The
// views point into the package given.
struct PackageScan {
    ByteView installData;
    Text storedDigest;
    Text computedDigest;
    std::array<ByteView, kFieldCount> fields;
    bool digestMatches() const { return textEquals(storedDigest, computedDigest); }
    ByteView field(Field f) const { return fields[static_cast<std::size_t>(f)]; }
};

// Bytes scanned for markers and then hashed while they are still in the processor's cache.
inline constexpr std::size_t kPackageScanChunk = 64 * 1024;

// Gives exactly what extractField gives for each section; chunkSize only changes the pace
// (the tests vary it, so that markers stand across chunk edges).
PackageScan scanPackage(ByteView package, std::size_t chunkSize = kPackageScanChunk);

// The longest marker; a window is read this much past its end, so that no marker is cut.
inline constexpr std::size_t kWindowOverlap = 32;

// Checks the digest, then reads the twelve fields and applies the defaults. The settings'
// archive is a view into `package`.
PackageReading readPackage(ByteView package);

// The same reading of a package reached window by window (one pass, chunkSize as above). The
// settings' archive is a part of `package`, which must outlive them; the other fields are
// copied out. A view that cannot be made reads as a missing package.
PackageReading readPackage(ByteWindows& package, std::size_t chunkSize = kPackageScanChunk);

// The raw value of one field inside the install data, before defaults, found by extractField.
ByteView rawField(ByteView installData, Field field);

// Writer. Values are given raw (texts already GBK); the writer refuses values that the
// reader would not give back unchanged and names the field in `error`.
struct PackageFields {
    std::array<ByteBuffer, kFieldCount> values;
    ByteBuffer& operator[](Field f) { return values[static_cast<std::size_t>(f)]; }
    const ByteBuffer& operator[](Field f) const { return values[static_cast<std::size_t>(f)]; }
};

const char* fieldName(Field field);  // the settings name, e.g. "archiveBytes"

bool writePackage(const PackageFields& fields, ByteBuffer& package, std::string& error);

// Lays out a package around an archive that is produced while it is written, so the archive
// never has to be held whole: the package is begin(), then the archive's bytes (each also
// given to addArchive), then end(). Unlike writePackage it does not read the result back;
// the caller does, from what it wrote.
class PackageWriter {
public:
    // `fields` must outlive the writer; its archive value is not used.
    explicit PackageWriter(const PackageFields& fields) : fields_(fields) {}
    // False, naming the field, when a text holds a NUL byte.
    bool checkTexts(std::string& error) const;
    ByteBuffer begin();
    void addArchive(ByteView bytes);
    ByteBuffer end();
    const Text& digest() const { return digest_; }  // known once end() has run

private:
    const PackageFields& fields_;
    Md5 installData_;
    Text digest_;
};

}  // namespace gbsetup
