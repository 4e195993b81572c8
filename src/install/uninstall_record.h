// The uninstall record: what an installation wrote. The installer keeps it beside the uninstall
// entry, in the machine's registry (kRecordValueName), where only administrators write; the
// uninstaller and the next installer of the same software read it from there and nowhere else.
// The uninstaller removes only what it names.
//
//   record  = header body
//   header  = magic "GBUR" (4 bytes) | formatVersion u16 | bodyLength u32 | MD5 of body (16)   26 bytes
//   body (formatVersion 1), exactly bodyLength bytes:
//     softwareName text | installFolder text | processesToEnd text | shortcutPath text |
//     shortcutTarget text | fileCount u32 | fileCount texts | folderCount u32 | folderCount texts
//   text    = length u16 | that many GBK bytes, none of them NUL
//
// Numbers are little-endian. The digest only tells damage from a sound record: a damaged record
// removes nothing. A record is read whole, and accepted only when every path keeps to the rules
// for archive member names, so that even a damaged registry names nothing outside its
// installation folder and the desktop shortcut. Each list holds at most kMaxRecordedPaths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "package/text.h"

namespace gbsetup {

inline constexpr char kUninstallRecordMagic[4] = {'G', 'B', 'U', 'R'};
inline constexpr std::uint16_t kUninstallRecordVersion = 1;
inline constexpr std::size_t kUninstallRecordHeaderBytes = 26;
inline constexpr std::size_t kMaxUninstallRecordBytes = 16 * 1024 * 1024;
inline constexpr std::uint32_t kMaxRecordedPaths = 1024 * 1024;

// The registry value, in the uninstall entry's key, that holds the record.
inline constexpr char kRecordValueName[] = "InstallationRecord";

struct UninstallRecord {
    Text softwareName;          // the uninstall entry's key name; one safe file name
    Text installFolder;         // the folder the installation extracted into, "X:\...\"
    Text processesToEnd;        // as the package lists them
    Text shortcutPath;          // the desktop shortcut's full path; empty when none was made
    Text shortcutTarget;        // what it was made to start, relative to installFolder
    std::vector<Text> files;    // relative to installFolder, in the order they were written
    std::vector<Text> folders;  // the folders the installation created, relative, outermost first
};
bool operator==(const UninstallRecord& a, const UninstallRecord& b);

enum class RecordVerdict {
    Absent,  // the bytes do not start with the record's magic
    Accepted,
    Damaged,         // digest, lengths, counts or a path that breaks the rules
    UnknownVersion,  // written in a later format than this reader knows
};

struct RecordReading {
    RecordVerdict verdict = RecordVerdict::Absent;
    const char* problem = "";  // what is damaged, for Damaged
    UninstallRecord record;    // empty unless Accepted
};

// Reads a record's bytes; never reads outside them.
RecordReading readUninstallRecord(ByteView bytes);

// The record's bytes. False, naming the fault, when a value breaks what the reader accepts.
bool writeUninstallRecord(const UninstallRecord& record, ByteBuffer& out, std::string& error);

}  // namespace gbsetup
