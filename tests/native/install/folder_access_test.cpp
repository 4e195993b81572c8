// Which folders get the installation's own access list, and when a folder's owner and access
// list leave it to administrators. Wine keeps no access lists (it maps them onto Unix permission
// bits and reads back a list made from those), so the decisions and the exact list are proven
// here, with access lists written out as the system stores them.
#include "install/folder_access.h"

#include <gtest/gtest.h>

#include <map>

namespace gbsetup {
namespace {

const std::vector<Text> kProgramFiles = {"C:\\Program Files", "C:\\Program Files (x86)\\"};

TEST(ProgramFiles, FoldersInsideThemComponentByComponent) {
    const struct {
        const char* folder;
        bool inside;
    } cases[] = {
        {"C:\\Program Files", true},
        {"C:\\Program Files\\", true},
        {"C:\\Program Files\\Tool", true},
        {"c:\\PROGRAM FILES\\tool\\bin\\", true},
        {"C:\\Program Files (x86)\\Tool", true},
        {"C:\\Program Files (x86)", true},
        {"C:\\Program Files2\\Tool", false},
        {"C:\\Program Filesx\\", false},
        {"C:\\Program", false},
        {"C:\\", false},
        {"D:\\Program Files\\Tool", false},
        {"C:\\Apps\\Program Files\\Tool", false},
        {"C:\\Program Files\\..\\Users\\Public", false},
        {"C:\\Program Files\\.\\Tool", false},
        {"\\\\?\\C:\\Program Files\\Tool", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(liesInProgramFiles(c.folder, kProgramFiles), c.inside) << c.folder;
    EXPECT_FALSE(liesInProgramFiles("C:\\Program Files\\Tool", {}));
    EXPECT_FALSE(liesInProgramFiles("C:\\Tool", {""})) << "a folder the system did not give matches nothing";
}

// GBK letters are compared exactly: a trail byte that looks like an ASCII letter is not folded.
TEST(ProgramFiles, GbkNamesAreComparedExactly) {
    const std::vector<Text> programFiles = {"D:\\\xB3\xCC\xD0\xF2"};  // 程序
    EXPECT_TRUE(liesInProgramFiles("d:\\\xB3\xCC\xD0\xF2\\Tool", programFiles));
    EXPECT_FALSE(liesInProgramFiles("D:\\\xB3\xEC\xD0\xF2\\Tool", programFiles));
    const std::vector<Text> letterTrail = {"D:\\\x81\x41"};  // a character whose trail byte is "A"
    EXPECT_FALSE(liesInProgramFiles("D:\\\x81\x61\\Tool", letterTrail));
}

// Access lists as the system keeps them: the aliases of the descriptor notation and the SIDs.
const std::map<std::string, std::string> kSids = {
    {"SY", "S-1-5-18"},
    {"BA", "S-1-5-32-544"},
    {"BU", "S-1-5-32-545"},
    {"AU", "S-1-5-11"},
    {"WD", "S-1-1-0"},
    {"CO", "S-1-3-0"},
    {"CG", "S-1-3-1"},
    {"OW", "S-1-3-4"},
    {"TI", kTrustedInstallerSid},
    {"ME", "S-1-5-21-7-8-9-500"},
    {"USER", "S-1-5-21-7-8-9-1001"},
    {"AC", "S-1-15-2-1"},
};
constexpr char kOwnAccount[] = "S-1-5-21-7-8-9-500";

constexpr std::uint8_t kOI = 0x01, kCI = 0x02, kNP = 0x04, kIO = 0x08, kID = 0x10;
constexpr std::uint32_t kFullControl = 0x1F01FF, kModify = 0x1301BF, kReadAndExecute = 0x1200A9;
constexpr std::uint32_t kGenericAll = 0x10000000, kGenericRead = 0x80000000, kGenericExecute = 0x20000000;

AccessEntry allow(const char* who, std::uint32_t rights, std::uint8_t flags = kOI | kCI) {
    return AccessEntry{0x00, flags, rights, kSids.at(who)};
}
AccessEntry deny(const char* who, std::uint32_t rights, std::uint8_t flags = kOI | kCI) {
    return AccessEntry{0x01, flags, rights, kSids.at(who)};
}

FolderSecurity ownedBy(const char* owner, std::vector<AccessEntry> entries) {
    FolderSecurity security;
    security.owner = *owner != '\0' ? kSids.at(owner) : std::string();
    security.entries = std::move(entries);
    return security;
}

// A folder an administrator made in C:\Program Files, as it inherits that folder's list.
std::vector<AccessEntry> programFilesChild() {
    return {allow("TI", kFullControl, kID),
            allow("TI", kGenericAll, kCI | kIO | kID),
            allow("SY", kFullControl, kID),
            allow("SY", kGenericAll, kOI | kCI | kIO | kID),
            allow("BA", kFullControl, kID),
            allow("BA", kGenericAll, kOI | kCI | kIO | kID),
            allow("BU", kReadAndExecute, kID),
            allow("BU", kGenericRead | kGenericExecute, kOI | kCI | kIO | kID),
            allow("CO", kGenericAll, kOI | kCI | kIO | kID),
            allow("AC", kReadAndExecute, kOI | kCI | kID)};
}

// A folder an administrator made under C:\, as it inherits the root's list.
std::vector<AccessEntry> rootChild() {
    return {allow("BA", kFullControl, kOI | kCI | kID), allow("SY", kFullControl, kOI | kCI | kID),
            allow("BU", kReadAndExecute, kOI | kCI | kID), allow("AU", kModify, kID),
            allow("AU", 0xE0010000, kOI | kCI | kIO | kID)};
}

TEST(FolderAccess, OnlyAdministratorsOwnAndChange) {
    const struct {
        const char* what;
        FolderSecurity security;
        bool trusted;
    } cases[] = {
        {"made in Program Files", ownedBy("BA", programFilesChild()), true},
        {"owned by SYSTEM", ownedBy("SY", programFilesChild()), true},
        {"owned by TrustedInstaller", ownedBy("TI", programFilesChild()), true},
        {"owned by the installer's own account", ownedBy("ME", {allow("ME", kFullControl)}), true},
        {"the installation's own list",
         ownedBy("BA", {allow("SY", kFullControl), allow("BA", kFullControl), allow("BU", kReadAndExecute)}), true},
        {"made under C:\\: Authenticated Users may modify", ownedBy("BA", rootChild()), false},
        {"owned by another user", ownedBy("USER", programFilesChild()), false},
        {"no owner", ownedBy("", programFilesChild()), false},
        {"everyone may add files", ownedBy("BA", {allow("BA", kFullControl), allow("WD", 0x2, 0)}), false},
        {"users may make subfolders", ownedBy("BA", {allow("BU", 0x4, kCI)}), false},
        {"a user may delete it", ownedBy("BA", {allow("USER", 0x10000, 0)}), false},
        {"a user may delete what it holds", ownedBy("BA", {allow("USER", 0x40, 0)}), false},
        {"a user may change its list", ownedBy("BA", {allow("USER", 0x40000, 0)}), false},
        {"a user may take it", ownedBy("BA", {allow("USER", 0x80000, 0)}), false},
        {"a user may write its attributes", ownedBy("BA", {allow("USER", 0x100, 0)}), false},
        {"a user may write extended attributes", ownedBy("BA", {allow("USER", 0x10, 0)}), false},
        {"generic write for users", ownedBy("BA", {allow("BU", 0x40000000, 0)}), false},
        {"generic all for everyone", ownedBy("BA", {allow("WD", kGenericAll, 0)}), false},
        {"a right without a name", ownedBy("BA", {allow("BU", 0x200, 0)}), false},
        // What is made inside inherits the entry: the installation's own files would be open.
        {"users may modify what is made inside", ownedBy("BA", {allow("BU", kModify, kOI | kCI | kIO)}), false},
        {"files made inside are open to users", ownedBy("BA", {allow("BU", kGenericAll, kOI | kIO | kNP)}), false},
        {"CREATOR GROUP stands for an ordinary group", ownedBy("BA", {allow("CG", kGenericAll, kOI | kCI | kIO)}),
         false},
        {"CREATOR OWNER stands for an administrator", ownedBy("BA", {allow("CO", kGenericAll, kOI | kCI | kIO)}), true},
        {"OWNER RIGHTS stands for the owner", ownedBy("BA", {allow("OW", kFullControl)}), true},
        {"an inherit-only entry inherited by nothing", ownedBy("BA", {allow("BU", kFullControl, kIO)}), true},
        {"others may read and run", ownedBy("BA", {allow("WD", kReadAndExecute | kGenericRead | kGenericExecute)}),
         true},
        {"deny entries let nobody in", ownedBy("BA", {deny("WD", kFullControl), deny("USER", kModify)}), true},
        {"a deny entry does not make a later allow safe", ownedBy("BA", {deny("AU", kModify), allow("AU", kModify)}),
         false},
        {"an empty list: only the owner may change it", ownedBy("BA", {}), true},
    };
    for (const auto& c : cases) EXPECT_EQ(onlyAdministratorsChange(c.security, kOwnAccount), c.trusted) << c.what;
}

TEST(FolderAccess, NullListOrAnEntryOfAnotherKindIsNotTrusted) {
    FolderSecurity nullList = ownedBy("BA", {});
    nullList.hasAccessList = false;
    EXPECT_FALSE(onlyAdministratorsChange(nullList, kOwnAccount)) << "a null list lets everyone in";

    // Object and conditional allow entries keep their SID elsewhere; they are not read.
    for (const std::uint8_t type : {0x04, 0x05, 0x09, 0x0B, 0x11}) {
        const FolderSecurity security = ownedBy("BA", {AccessEntry{type, kOI | kCI, kReadAndExecute, ""}});
        EXPECT_FALSE(onlyAdministratorsChange(security, kOwnAccount)) << int(type);
    }
    for (const std::uint8_t type : {0x06, 0x0A, 0x0C}) {
        const FolderSecurity security = ownedBy("BA", {AccessEntry{type, kOI | kCI, kFullControl, ""}});
        EXPECT_TRUE(onlyAdministratorsChange(security, kOwnAccount)) << int(type) << ": a deny entry";
    }
}

// The installer's own account is trusted only as itself: without one, its folders are not.
TEST(FolderAccess, OwnAccountIsTrustedOnlyWhenKnown) {
    const FolderSecurity mine = ownedBy("ME", {allow("ME", kFullControl)});
    EXPECT_TRUE(onlyAdministratorsChange(mine, kOwnAccount));
    EXPECT_FALSE(onlyAdministratorsChange(mine, ""));
    EXPECT_FALSE(onlyAdministratorsChange(mine, kSids.at("USER")));
    EXPECT_FALSE(onlyAdministratorsChange(ownedBy("", {allow("BA", kFullControl)}), ""))
        << "an empty owner is no own account";
}

// The list in the descriptor notation, read back as the system would store it.
struct ParsedList {
    bool protectedFromParent = false;
    bool autoInherited = false;
    std::vector<AccessEntry> entries;
};

std::uint32_t rightsNamed(const std::string& rights) {
    if (rights == "FA") return kFullControl;
    if (rights.rfind("0x", 0) == 0) return static_cast<std::uint32_t>(std::stoul(rights, nullptr, 16));
    ADD_FAILURE() << "rights not read by this test: " << rights;
    return 0;
}

// "D:", the list's flags (P protected, AI passed on automatically), then "(type;flags;rights;;;who)"
// entries; only what the installation's list uses is read.
ParsedList parseList(const std::string& text) {
    ParsedList list;
    const std::size_t firstEntry = text.find('(');
    const std::string head = text.substr(0, firstEntry);
    EXPECT_EQ(head.rfind("D:", 0), 0u) << head;
    for (std::size_t at = 2; at < head.size();) {
        if (head.compare(at, 1, "P") == 0) {
            list.protectedFromParent = true;
            at += 1;
        } else if (head.compare(at, 2, "AI") == 0) {
            list.autoInherited = true;
            at += 2;
        } else {
            ADD_FAILURE() << "list flags not read by this test: " << head.substr(at);
            return list;
        }
    }
    for (std::size_t at = firstEntry; at < text.size();) {
        const std::size_t end = text.find(')', at);
        if (text[at] != '(' || end == std::string::npos) {
            ADD_FAILURE() << "not an entry: " << text.substr(at);
            return list;
        }
        std::vector<std::string> fields(1);
        for (std::size_t i = at + 1; i < end; ++i) {
            if (text[i] == ';') {
                fields.emplace_back();
            } else {
                fields.back() += text[i];
            }
        }
        if (fields.size() != 6 || !fields[3].empty() || !fields[4].empty()) {
            ADD_FAILURE() << "an entry not read by this test: " << text.substr(at, end + 1 - at);
            return list;
        }
        AccessEntry entry;
        entry.type = fields[0] == "A" ? 0x00 : 0xFF;
        for (std::size_t i = 0; i < fields[1].size(); i += 2) {
            const std::string flag = fields[1].substr(i, 2);
            entry.flags |= flag == "OI" ? kOI : flag == "CI" ? kCI : 0xFF;
        }
        entry.rights = rightsNamed(fields[2]);
        entry.sid = kSids.count(fields[5]) != 0 ? kSids.at(fields[5]) : fields[5];
        list.entries.push_back(entry);
        at = end + 1;
    }
    return list;
}

TEST(FolderAccess, TheInstallationsListIsLikeProgramFilesButProtected) {
    EXPECT_STREQ(kProtectedFolderAccess, "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
    const ParsedList list = parseList(kProtectedFolderAccess);
    EXPECT_TRUE(list.protectedFromParent) << "nothing comes from a shared parent";
    EXPECT_TRUE(list.autoInherited);
    ASSERT_EQ(list.entries.size(), 3u);
    const std::uint8_t bothKinds = kOI | kCI;  // files and folders made inside inherit each entry
    EXPECT_EQ(list.entries[0].sid, kSystemSid);
    EXPECT_EQ(list.entries[1].sid, kAdministratorsSid);
    EXPECT_EQ(list.entries[2].sid, kSids.at("BU"));
    for (const AccessEntry& entry : list.entries) {
        EXPECT_EQ(entry.type, 0x00);
        EXPECT_EQ(entry.flags, bothKinds) << entry.sid;
    }
    EXPECT_EQ(list.entries[0].rights, 0x1F01FFu);
    EXPECT_EQ(list.entries[1].rights, 0x1F01FFu);
    // Users list, read, read extended attributes and attributes, run, read the list, wait on it.
    EXPECT_EQ(list.entries[2].rights, 0x1u | 0x8u | 0x20u | 0x80u | 0x20000u | 0x100000u);

    // A folder that got this list, owned by Administrators, is trusted the next time: an update
    // keeps what the earlier installation recorded.
    FolderSecurity made;
    made.owner = kAdministratorsSid;
    made.entries = list.entries;
    EXPECT_TRUE(onlyAdministratorsChange(made, ""));
}

}  // namespace
}  // namespace gbsetup
