// Test support: a recording stand-in for the window, the file system and the processes.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/extract_memory.h"
#include "install/install_sequence.h"
#include "support/gbk_posix.h"

namespace gbsetup::testing {

// Records every step as one UTF-8 line, so expectations read as the installer's texts.
class RecordingSteps : public InstallSteps, public InstallWindow {
public:
    std::vector<std::string> calls;
    std::vector<Text> loggedBytes;  // the log lines as given, GBK
    ByteBuffer writtenBytes;
    ByteBuffer extractedBytes;  // what the extraction could read from the archive it was given
    bool holdResult = true;     // false: the folder is missing, or it or a folder above it is a link
    FolderTrust softwareFolder = FolderTrust::Missing;  // what securing the software's folder finds
    int writeResult = 1;
    int extractResult = 1;
    Text desktop = "C:\\Users\\u\\Desktop\\";
    std::set<Text> existingFiles;
    WrittenPaths extractionWrites;  // what the extraction reports it wrote
    std::set<Text> existingFolders;
    bool uninstallerResult = true;
    bool entryResult = true;
    std::map<Text, Text> longForms;  // what longPath gives; a path not named here is long already
    ByteBuffer uninstallerMark;      // what the uninstaller was written with in place of a package
    ByteBuffer uninstallRecord;      // the record written beside the entry
    ByteBuffer earlierRecord;        // the record beside an earlier installation's entry; empty: none
    StartOutcome runResult = StartOutcome::Started;
    std::vector<UninstallValue> entryValues;
    // The window is closed while the call recorded as this line runs (its event processing).
    std::string closeDuring;

    bool closed() override { return closed_; }
    void appendLogLine(const Text& line) override {
        EXPECT_FALSE(closed_) << "logged on a destroyed window";
        loggedBytes.push_back(line);
        record("log " + utf8(line));
    }
    void pauseWithEvents(std::int32_t milliseconds) override { record("pause " + std::to_string(milliseconds)); }
    void openWebPage(const Text& address) override {
        EXPECT_FALSE(closed_);
        record("web " + address);
    }
    void setProgress(std::int32_t percent) override { record("progress " + std::to_string(percent)); }
    void hide() override {
        EXPECT_FALSE(closed_) << "hid a destroyed window";
        record("hide");
    }
    void endListedProcesses(const Text& processesToEnd) override { record("end " + processesToEnd); }
    std::unique_ptr<HeldFolder> holdFolder(const Text& folder) override {
        record("hold " + utf8(folder));
        if (!holdResult) return nullptr;
        return std::make_unique<Hold>(*this, folder);
    }
    std::unique_ptr<TemporaryArchive> writeTemporaryArchive(const Text& path, const PackageBytes& bytes) override {
        writtenBytes = bytes.toBuffer();
        record("write " + utf8(path));
        if (writeResult != 1) return nullptr;
        return std::make_unique<Archive>(*this, path, writtenBytes);
    }
    // Recorded with the path of the open archive whose reader it was given.
    ExtractionResult extractArchive(ArchiveReader& archive, const Text& destinationFolder,
                                    WrittenPaths& written) override {
        written = extractionWrites;
        const auto open = openArchives_.find(&archive);
        const std::string name = open == openArchives_.end() ? "an archive not written here" : utf8(open->second);
        record("extract " + name + " -> " + utf8(destinationFolder));
        extractedBytes.assign(archive.size(), 0);
        EXPECT_EQ(archive.readAt(0, extractedBytes.data(), extractedBytes.size()),
                  static_cast<std::int64_t>(extractedBytes.size()));
        return static_cast<ExtractionResult>(extractResult);
    }
    FolderTrust secureSoftwareFolder(const Text& folder) override {
        record("secure " + utf8(folder));
        return softwareFolder;
    }
    Text desktopFolder() override { return desktop; }
    int createShellLink(const ShortcutPlan& s) override {
        record("link " + utf8(s.linkPath) + " -> " + utf8(s.targetPath) + " (" + utf8(s.description) + ")");
        return 1;
    }
    bool isExistingFile(const Text& path) override { return existingFiles.count(path) != 0; }
    StartOutcome runProgram(const LaunchPlan& launch) override {
        record("run " + utf8(launch.commandLine) + " in " + utf8(launch.programFolder));
        return runResult;
    }
    bool prepareFolder(const Text& folder, bool& created) override {
        created = existingFolders.insert(folder).second;
        record("folder " + utf8(folder) + (created ? " (created)" : ""));
        return true;
    }
    RecordReading readInstalledRecord(const Text& softwareName) override {
        record("read record " + utf8(softwareName));
        return readUninstallRecord(earlierRecord);
    }
    bool writeUninstaller(const Text& path, ByteView mark) override {
        record("uninstaller " + utf8(path));
        uninstallerMark = mark.toBuffer();
        return uninstallerResult;
    }
    Text longPath(const Text& path) override {
        const auto known = longForms.find(path);
        return known == longForms.end() ? path : known->second;
    }
    bool writeUninstallEntry(const Text& softwareName, const std::vector<UninstallValue>& values) override {
        record("entry " + utf8(softwareName));
        entryValues = values;
        for (const UninstallValue& value : values) {
            if (value.kind == UninstallValue::Kind::Binary && value.name == kRecordValueName) {
                uninstallRecord = value.bytes;
            }
        }
        return entryResult;
    }

private:
    class Hold : public HeldFolder {
    public:
        Hold(RecordingSteps& steps, const Text& folder) : steps_(steps), folder_(folder) {}
        ~Hold() override { steps_.record("release " + utf8(folder_)); }

    private:
        RecordingSteps& steps_;
        Text folder_;
    };

    class Archive : public TemporaryArchive {
    public:
        Archive(RecordingSteps& steps, const Text& path, const ByteBuffer& bytes)
            : steps_(steps), path_(path), bytes_(bytes), reader_(ByteView(bytes_)) {
            steps_.openArchives_[&reader_] = path_;
        }
        ~Archive() override {
            steps_.openArchives_.erase(&reader_);
            steps_.record("close " + utf8(path_));
        }
        ArchiveReader& reader() override { return reader_; }
        void remove() override { steps_.record("delete " + utf8(path_)); }

    private:
        RecordingSteps& steps_;
        Text path_;
        ByteBuffer bytes_;
        MemoryArchiveReader reader_;
    };

    void record(const std::string& call) {
        calls.push_back(call);
        if (call == closeDuring) closed_ = true;
    }

    bool closed_ = false;
    std::map<const ArchiveReader*, Text> openArchives_;
};

}  // namespace gbsetup::testing
