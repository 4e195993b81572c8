// Registering an installation: the uninstaller's record and the system's entry, over the fake.
#include <gtest/gtest.h>

#include <algorithm>

#include "install/install_sequence.h"
#include "install/uninstall_record.h"
#include "package/uninstaller_mark.h"
#include "support/code_page.h"
#include "support/gbk_posix.h"
#include "support/install_steps_fake.h"

namespace gbsetup {
namespace {

using testing::gbk;
using testing::RecordingSteps;

// No desktop shortcut is configured, so the expected one is built from the software name:
// Tool.lnk, pointing to Tool\Tool.exe. The lower-case tool.exe in runAfterInstall lets the tests
// tell which of the two a value came from.
InstallerSettings toolSettings() {
    InstallerSettings s;
    s.softwareName = "Tool";
    s.runAfterInstall = "Tool\\tool.exe /first";
    s.processesToEnd = "tool.exe";
    return s;
}

// Paths are absolute here, while the record is expected to hold them relative to targetFolder.
// createdFolders names only data, so whether Tool itself is recorded depends on the folder step of
// the registration.
InstallState installedInProgramFiles() {
    InstallState state;
    state.targetFolder = "C:\\Program Files\\";
    state.succeeded = 1;
    state.written.files = {"C:\\Program Files\\Tool\\tool.exe", "C:\\Program Files\\Tool\\uninstall.exe",
                           "C:\\Program Files\\Tool\\data\\a.dat"};
    state.written.createdFolders = {"C:\\Program Files\\Tool\\data"};
    state.written.bytes = 3000;
    state.softwareFolderTrusted = true;  // only administrators could change C:\\Program Files\\Tool
    return state;
}

// Points into the vector, so the result holds only while the vector is unchanged. It is null when
// no value has that name, and a caller that reads text or number needs the value to be there.
const UninstallValue* valueNamed(const std::vector<UninstallValue>& values, const char* name) {
    const auto it = std::find_if(values.begin(), values.end(), [&](const UninstallValue& v) { return v.name == name; });
    return it == values.end() ? nullptr : &*it;
}

TEST(Registration, WritesTheUninstallerWithWhatWasWrittenThenTheEntry) {
    RecordingSteps steps;
    // Because the folder exists, its call is recorded without "(created)" and Tool stays out of
    // the recorded folders.
    steps.existingFolders = {"C:\\Program Files\\Tool"};  // the archive made it
    steps.existingFiles = {"C:\\Program Files\\Tool\\tool.exe"};
    InstallerOptions options;
    options.uninstaller = true;
    options.publisher = gbk("出版者");
    options.version = "1.2";
    ASSERT_TRUE(registerInstallation(toolSettings(), options, installedInProgramFiles(), steps, steps));

    // The earlier record is read before anything is written, since the new one may take over its
    // contents. The entry comes last, after the uninstaller that its UninstallString names.
    EXPECT_EQ(steps.calls,
              (std::vector<std::string>{"read record Tool", "folder C:\\Program Files\\Tool",
                                        "uninstaller C:\\Program Files\\Tool\\uninstall.exe", "entry Tool"}));
    // The uninstaller only names its software; the record lives beside the entry.
    const MarkReading mark = readUninstallerMark(steps.uninstallerMark);
    EXPECT_EQ(mark.verdict, MarkVerdict::Accepted);
    EXPECT_EQ(mark.softwareName, "Tool");
    // The record is read back from the bytes handed to the steps, so writing and reading are
    // checked against each other. Its fields are compared only once the verdict is Accepted.
    const RecordReading reading = readUninstallRecord(steps.uninstallRecord);
    ASSERT_EQ(reading.verdict, RecordVerdict::Accepted) << reading.problem;
    const UninstallRecord& r = reading.record;
    EXPECT_EQ(r.installFolder, "C:\\Program Files\\");
    EXPECT_EQ(r.processesToEnd, "tool.exe");
    // The uninstaller is no file of the archive's, even when the archive had one of that name.
    EXPECT_EQ(r.files, (std::vector<Text>{"Tool\\tool.exe", "Tool\\data\\a.dat"}));
    EXPECT_EQ(r.folders, std::vector<Text>{"Tool\\data"}) << "Tool was there before the registration";
    EXPECT_EQ(r.shortcutPath, "C:\\Users\\u\\Desktop\\Tool.lnk");
    // Spelled after the software name, not after the tool.exe of runAfterInstall, and kept
    // relative to the installation folder.
    EXPECT_EQ(r.shortcutTarget, "Tool\\Tool.exe");

    const auto& values = steps.entryValues;
    ASSERT_NE(valueNamed(values, "UninstallString"), nullptr);
    EXPECT_EQ(valueNamed(values, "UninstallString")->text, "\"C:\\Program Files\\Tool\\uninstall.exe\"");
    // Names the software's own folder, whereas installFolder in the record is the folder above it.
    EXPECT_EQ(valueNamed(values, "InstallLocation")->text, "C:\\Program Files\\Tool\\");
    // Takes the program from runAfterInstall, without its "/first".
    EXPECT_EQ(valueNamed(values, "DisplayIcon")->text, "C:\\Program Files\\Tool\\tool.exe");
    EXPECT_EQ(valueNamed(values, "Publisher")->text, gbk("出版者"));
    EXPECT_EQ(valueNamed(values, "DisplayVersion")->text, "1.2");
    // The state says 3000 bytes. 3000 / 1024 is about 2.93, so cutting off the fraction would give
    // 2 and fail here.
    EXPECT_EQ(valueNamed(values, "EstimatedSize")->number, 3u);
    // rfind with position 0 can match only at the start of the string, which makes this a test for
    // the prefix "log".
    EXPECT_TRUE(std::none_of(steps.calls.begin(), steps.calls.end(), [](const std::string& c) {
        return c.rfind("log", 0) == 0;
    })) << "a registration that works adds nothing to the log";
}

TEST(Registration, AFolderItMadeIsRecordedAndAFailureIsLoggedNotUndone) {
    // The first two rows let one step fail; the last two use names that cannot serve as a folder
    // name. The return value and the last log line are the same for all four.
    const struct {
        const char* what;
        bool uninstallerWritten;
        bool entryWritten;
        const char* name;
    } cases[] = {
        {"uninstaller not written", false, true, "Tool"},
        {"entry not written", true, false, "Tool"},
        {"no name of its own", true, true, ""},
        {"a name that is no file name", true, true, "a\\b"},
    };
    for (const auto& c : cases) {
        RecordingSteps steps;
        steps.uninstallerResult = c.uninstallerWritten;
        steps.entryResult = c.entryWritten;
        InstallerSettings settings = toolSettings();
        settings.softwareName = c.name;
        EXPECT_FALSE(registerInstallation(settings, InstallerOptions(), installedInProgramFiles(), steps, steps))
            << c.what;
        ASSERT_FALSE(steps.calls.empty());
        EXPECT_EQ(steps.calls.back(), "log 写入卸载信息失败！") << c.what;
        // Nothing made before the failure is taken back, so no recorded call may mention a
        // deletion.
        for (const std::string& call : steps.calls) {
            EXPECT_EQ(call.find("delete"), std::string::npos) << c.what;
        }
        // Picks out the last two rows: the empty name by its first character, "a\b" by its second.
        // The order of the two tests matters, as the second character is read only when the name
        // is not empty. One call in total means that even the earlier record is not read for such
        // names.
        if (*c.name == '\0' || c.name[1] == '\\') {
            EXPECT_EQ(steps.calls.size(), 1u) << c.what << ": nothing is made for such a name";
        }
    }

    // No existing folders are set this time, so the registration has to make Tool itself.
    RecordingSteps steps;
    ASSERT_TRUE(registerInstallation(toolSettings(), InstallerOptions(), installedInProgramFiles(), steps, steps));
    // Index 1, because reading the earlier record is call 0.
    EXPECT_EQ(steps.calls[1], "folder C:\\Program Files\\Tool (created)");
    const RecordReading reading = readUninstallRecord(steps.uninstallRecord);
    ASSERT_EQ(reading.verdict, RecordVerdict::Accepted);
    // The folder made by the registration follows those the archive made.
    EXPECT_EQ(reading.record.folders, (std::vector<Text>{"Tool\\data", "Tool"}));
}

// A folder given in short names (/D=C:\PROGRA~1\) is recorded and shown as its user knows it.
TEST(Registration, RecordsAndShowsTheFolderLong) {
    RecordingSteps steps;
    // Maps the short form of the folder to its long form for the steps to answer with.
    steps.longForms = {{"C:\\PROGRA~1\\", "C:\\Program Files\\"}};
    // Listed in both spellings, so the check does not depend on which one is asked for.
    steps.existingFiles = {"C:\\PROGRA~1\\Tool\\tool.exe", "C:\\Program Files\\Tool\\tool.exe"};
    InstallState state = installedInProgramFiles();
    state.targetFolder = "C:\\PROGRA~1\\";
    // 17 is the length of "C:\Program Files\". The first file becomes C:\PROGRA~1\Tool\tool.exe,
    // as an installation into the short folder would have written it.
    for (Text& file : state.written.files) file.replace(0, 17, "C:\\PROGRA~1\\");
    state.written.createdFolders = {"C:\\PROGRA~1\\Tool\\data"};
    ASSERT_TRUE(registerInstallation(toolSettings(), InstallerOptions(), state, steps, steps));
    const RecordReading reading = readUninstallRecord(steps.uninstallRecord);
    ASSERT_EQ(reading.verdict, RecordVerdict::Accepted) << reading.problem;
    EXPECT_EQ(reading.record.installFolder, "C:\\Program Files\\");
    // The files carry the short prefix while the recorded folder is long. The prefix must still be
    // recognised, or these would not come out relative.
    EXPECT_EQ(reading.record.files, (std::vector<Text>{"Tool\\tool.exe", "Tool\\data\\a.dat"}));
    EXPECT_EQ(valueNamed(steps.entryValues, "UninstallString")->text, "\"C:\\Program Files\\Tool\\uninstall.exe\"");
    EXPECT_EQ(valueNamed(steps.entryValues, "InstallLocation")->text, "C:\\Program Files\\Tool\\");
    EXPECT_EQ(valueNamed(steps.entryValues, "DisplayIcon")->text, "C:\\Program Files\\Tool\\tool.exe");
}

// An update into the folder of an earlier installation of the same software: the new record
// also names what only the earlier one wrote, so that one uninstall removes both.
TEST(Registration, AnUpdateKeepsWhatOnlyTheEarlierInstallationWrote) {
    UninstallRecord earlier;
    earlier.softwareName = "Tool";
    earlier.installFolder = "c:\\program files\\";  // the same folder, as the user typed it then
    // Tool\TOOL.EXE differs from the newly written Tool\tool.exe only in case, which is one file
    // on Windows. It therefore appears once in merged, in the new spelling, while old.dll and
    // b.dat are carried over.
    earlier.files = {"Tool\\old.dll", "Tool\\TOOL.EXE", "Tool\\data\\b.dat"};
    earlier.folders = {"Tool", "Tool\\old"};
    // What only the earlier record named comes first, followed by what this installation wrote.
    const std::vector<Text> merged = {"Tool\\old.dll", "Tool\\data\\b.dat", "Tool\\tool.exe", "Tool\\data\\a.dat"};
    // Tool comes from the earlier record alone: the folder already exists in each row, so the
    // registration does not count it as made by itself.
    const std::vector<Text> mergedFolders = {"Tool", "Tool\\old", "Tool\\data"};
    const std::vector<Text> ownFiles = {"Tool\\tool.exe", "Tool\\data\\a.dat"};
    const std::vector<Text> ownFolders = {"Tool\\data"};

    const struct {
        const char* what;
        const char* name;
        const char* folder;
        bool damaged;
        bool kept;
    } cases[] = {
        {"same software, same folder", "Tool", "c:\\program files\\", false, true},
        {"the same folder by its short form", "Tool", "C:\\PROGRA~1\\", false, true},
        {"another folder", "Tool", "D:\\Program Files\\", false, false},
        {"another folder with a short form", "Tool", "C:\\PROGRA~2\\", false, false},
        {"no record beside the entry", "", "", false, false},
        {"another software", "Tool2", "c:\\program files\\", false, false},
        {"a damaged record", "Tool", "c:\\program files\\", true, false},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so the name and folder of one row do not carry over into the
        // next.
        UninstallRecord r = earlier;
        r.softwareName = c.name;
        r.installFolder = c.folder;
        RecordingSteps steps;
        steps.existingFolders = {"C:\\Program Files\\Tool"};
        steps.longForms = {{"C:\\PROGRA~1\\", "C:\\Program Files\\"}, {"C:\\PROGRA~2\\", "C:\\Program Files (x86)\\"}};
        std::string error;
        // With an empty name no record is written, and earlierRecord keeps its initial value to
        // stand for an installation without one.
        if (*c.name != '\0') {
            ASSERT_TRUE(writeUninstallRecord(r, steps.earlierRecord, error)) << error;
        }
        // Flips one bit of the last byte of a sound record. The damage must cost only the earlier
        // contents: the registration still succeeds and writes its own record.
        if (c.damaged) steps.earlierRecord.back() ^= 1;
        ASSERT_TRUE(registerInstallation(toolSettings(), InstallerOptions(), installedInProgramFiles(), steps, steps))
            << c.what;
        const RecordReading reading = readUninstallRecord(steps.uninstallRecord);
        ASSERT_EQ(reading.verdict, RecordVerdict::Accepted) << c.what;
        EXPECT_EQ(reading.record.files, c.kept ? merged : ownFiles) << c.what;
        EXPECT_EQ(reading.record.folders, c.kept ? mergedFolders : ownFolders) << c.what;
        // The spelling of the current installation is used even when the earlier record wrote the
        // same folder in lower case.
        EXPECT_EQ(reading.record.installFolder, "C:\\Program Files\\") << c.what;
    }
}

// The new record takes over what the earlier installation's record names only when the
// software's folder was one that only administrators could change: in a folder open to other
// users nothing found there is taken as the earlier installation's.
TEST(Registration, TheRecordOfAFolderOpenToOtherUsersIsNotKept) {
    UninstallRecord earlier;
    earlier.softwareName = "Tool";
    earlier.installFolder = "C:\\Apps\\";
    earlier.files = {"Tool\\old.dll"};
    const ByteBuffer archive = {'P', 'K', 3, 4};
    // Only Trusted lets the earlier files through. Secured and Missing both end with the new files
    // alone, although name and folder match in each row.
    const struct {
        FolderTrust found;
        bool kept;
    } cases[] = {{FolderTrust::Trusted, true}, {FolderTrust::Secured, false}, {FolderTrust::Missing, false}};
    for (const auto& c : cases) {
        RecordingSteps steps;
        steps.softwareFolder = c.found;
        std::string error;
        ASSERT_TRUE(writeUninstallRecord(earlier, steps.earlierRecord, error)) << error;
        // What extraction is taken to have written; the four archive bytes hold no such file.
        steps.extractionWrites.files = {"C:\\Apps\\Tool\\tool.exe"};
        InstallerSettings settings = toolSettings();
        settings.archiveBytes = PackageBytes(ByteView(archive));
        InstallState state;
        ASSERT_EQ(runInstallSequence("C:\\Apps", settings, steps, steps, state), SequenceEnd::Finished);
        ASSERT_EQ(state.succeeded, 1);
        ASSERT_TRUE(registerInstallation(settings, InstallerOptions(), state, steps, steps));
        const RecordReading reading = readUninstallRecord(steps.uninstallRecord);
        ASSERT_EQ(reading.verdict, RecordVerdict::Accepted);
        const std::vector<Text> own = {"Tool\\tool.exe"};
        const std::vector<Text> merged = {"Tool\\old.dll", "Tool\\tool.exe"};
        // For Trusted this is old.dll and then tool.exe; for the other two rows it is tool.exe
        // alone.
        EXPECT_EQ(reading.record.files, c.kept ? merged : own) << static_cast<int>(c.found);
    }
}

// ".." inside a name is no path segment: the archive stays in the target folder and the software
// installs. A folder name cannot end in a dot on Windows (it would lose it), so "Tool v2.." gets no
// folder, uninstaller or entry of its own: the registration says so in the log.
TEST(Registration, NamesWithTwoDotsInsideInstall) {
    const struct {
        const char* name;
        bool registered;
    } cases[] = {{"My..App", true}, {"..Tool", true}, {"Tool v2..", false}};
    // "..Tool" begins with two dots but is not the segment "..", so it registers like any other
    // name. Only the dots at the end of "Tool v2.." rule out a folder.
    for (const auto& c : cases) {
        RecordingSteps steps;
        InstallerSettings settings = toolSettings();
        settings.softwareName = c.name;
        InstallState state;
        runInstallSequence("C:\\Apps", settings, steps, steps, state);
        EXPECT_EQ(state.succeeded, 1) << c.name;
        // Searched for among all calls, as other steps surround it. The path shows that the
        // archive lands directly in C:\Apps, with the name unchanged and its dots not read as a
        // way up.
        EXPECT_NE(std::find(steps.calls.begin(), steps.calls.end(),
                            std::string("write C:\\Apps\\") + c.name + "安装包文件.zip"),
                  steps.calls.end())
            << c.name;

        // Forgets the calls of the install sequence, so that the lists below hold the
        // registration's calls only.
        steps.calls.clear();
        InstallerOptions options;
        options.uninstaller = true;
        EXPECT_EQ(registerInstallation(settings, options, state, steps, steps), c.registered) << c.name;
        if (c.registered) {
            EXPECT_EQ(steps.calls,
                      (std::vector<std::string>{std::string("read record ") + c.name,
                                                std::string("folder C:\\Apps\\") + c.name + " (created)",
                                                std::string("uninstaller C:\\Apps\\") + c.name + "\\uninstall.exe",
                                                std::string("entry ") + c.name}));
            const RecordReading reading = readUninstallRecord(steps.uninstallRecord);
            ASSERT_EQ(reading.verdict, RecordVerdict::Accepted) << c.name << ": " << reading.problem;
            EXPECT_EQ(reading.record.softwareName, c.name);
        } else {
            // The log line is the only call: the name is refused before the earlier record is read
            // or a folder is made.
            EXPECT_EQ(steps.calls, std::vector<std::string>{"log 写入卸载信息失败！"}) << c.name;
        }
    }
}

// The installation folder is the system's path: on code page 1252 C:\Jeux\Café\ ends with its
// backslash and holds no GBK, and its record is as sound as any.
TEST(Registration, AFolderInTheSystemsCodePageIsRecorded) {
    // Set before the registration and alive to the end of the test, so the record is also read
    // back under 1252.
    const testing::SystemCodePage codePage(1252);
    RecordingSteps steps;
    InstallState state;
    state.targetFolder = "C:\\Jeux\\Caf\xE9\\";
    state.succeeded = 1;
    state.written.files = {"C:\\Jeux\\Caf\xE9\\Tool\\tool.exe"};
    InstallerOptions options;
    options.uninstaller = true;
    ASSERT_TRUE(registerInstallation(toolSettings(), options, state, steps, steps));
    const RecordReading reading = readUninstallRecord(steps.uninstallRecord);
    ASSERT_EQ(reading.verdict, RecordVerdict::Accepted) << reading.problem;
    EXPECT_EQ(reading.record.installFolder, "C:\\Jeux\\Caf\xE9\\");
    // The file comes out relative, so the folder was matched up to the backslash after E9 and not
    // cut inside a supposed character.
    EXPECT_EQ(reading.record.files, std::vector<Text>{"Tool\\tool.exe"});
}

TEST(Registration, AnUnattendedInstallMakesTheShortcutAndStartsNothing) {
    RecordingSteps steps;
    // The program exists, so its absence cannot be why nothing starts.
    steps.existingFiles = {"C:\\Apps\\Foo\\Foo.exe"};
    InstallerSettings settings;
    settings.softwareName = "Foo";
    settings.runAfterInstall = "Foo\\Foo.exe";
    InstallState state;
    state.targetFolder = "C:\\Apps\\";
    state.succeeded = 1;
    // The final false asks for the unattended form. Compared with the usual run, the hide, run and
    // pause calls are gone, and the success line no longer announces that the program is being
    // opened.
    EXPECT_EQ(createShortcutAndLaunch(settings, state, steps, steps, false), SequenceEnd::Finished);
    EXPECT_EQ(steps.calls, (std::vector<std::string>{"log 正在创建桌面快捷方式图标！",
                                                     "link C:\\Users\\u\\Desktop\\Foo.lnk -> C:\\Apps\\Foo\\Foo.exe "
                                                     "(Foo - 桌面快捷图标)",
                                                     "log 安装成功！"}));
}

// Elevated with no desktop shell to start the program with the user's rights: nothing starts
// with the administrator's token, and the log says where the user can start it.
TEST(Launch, WithoutTheUsersRouteTheLogSaysWhereToStartTheProgram) {
    // The empty setting gives the default shortcut, so the log can send the user to the desktop.
    // In the second row the name after the bar contains a colon, which no file name may have. No
    // shortcut can be made then, and the log gives the program's full path instead.
    const struct {
        const char* shortcut;
        const char* line;
    } cases[] = {
        {"", "log 请从桌面快捷方式打开软件主程序！"},
        {"Foo\\Foo.exe|bad:name", "log 请从安装文件夹打开软件主程序：C:\\Apps\\Foo\\Foo.exe"},
    };
    for (const auto& c : cases) {
        RecordingSteps steps;
        steps.existingFiles = {"C:\\Apps\\Foo\\Foo.exe"};
        // The start is attempted and recorded as usual; only its outcome says that no route with
        // the user's rights was found.
        steps.runResult = StartOutcome::NoUserRoute;
        InstallerSettings settings;
        settings.softwareName = "Foo";
        settings.runAfterInstall = "Foo\\Foo.exe";
        settings.desktopShortcut = c.shortcut;
        InstallState state;
        state.targetFolder = "C:\\Apps\\";
        state.succeeded = 1;
        EXPECT_EQ(createShortcutAndLaunch(settings, state, steps, steps), SequenceEnd::Finished);
        // Guards the subtractions below, which would wrap around to a huge index if there were
        // fewer than three calls.
        ASSERT_GE(steps.calls.size(), 3u);
        // Counted from the end, because the calls before this point can differ between a row with
        // a shortcut and one without.
        EXPECT_EQ(steps.calls[steps.calls.size() - 3], "run \"C:\\Apps\\Foo\\Foo.exe\" in C:\\Apps\\Foo\\");
        EXPECT_EQ(steps.calls[steps.calls.size() - 2], c.line);
        EXPECT_EQ(steps.calls.back(), "pause 1000");
    }
}

}  // namespace
}  // namespace gbsetup
