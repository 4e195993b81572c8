// A recording stand-in for the window, the file system and the processes.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "install/install_sequence.h"
#include "support/gbk.h"

namespace gbsetup {

// Records every step as one UTF-8 line, so expectations read as the installer's texts.
class RecordingSteps : public InstallSteps {
public:
    std::vector<std::string> calls;
    std::vector<Text> loggedBytes;  // the log lines as given, GBK
    ByteBuffer writtenBytes;
    int writeResult = 1;
    int extractResult = 1;
    Text desktop = "C:\\Users\\u\\Desktop\\";
    std::set<Text> existingFiles;
    // The window is closed while the call recorded as this line runs (its event processing).
    std::string closeDuring;

    bool windowClosed() override { return closed_; }
    void appendLogLine(const Text& line) override {
        EXPECT_FALSE(closed_) << "logged on a destroyed window";
        loggedBytes.push_back(line);
        record("log " + testing::utf8(line));
    }
    void pauseWithEvents(std::int32_t milliseconds) override { record("pause " + std::to_string(milliseconds)); }
    void openWebPage(const Text& address) override {
        EXPECT_FALSE(closed_);
        record("web " + address);
    }
    void hideMainWindow() override {
        EXPECT_FALSE(closed_) << "hid a destroyed window";
        record("hide");
    }
    void endListedProcesses(const Text& processesToEnd) override { record("end " + processesToEnd); }
    int writeBytesToFile(const Text& path, ByteView bytes) override {
        writtenBytes = bytes.toBuffer();
        record("write " + testing::utf8(path));
        return writeResult;
    }
    int extractArchive(const Text& archivePath, const Text& destinationFolder) override {
        record("extract " + testing::utf8(archivePath) + " -> " + testing::utf8(destinationFolder));
        return extractResult;
    }
    void deleteFile(const Text& path) override { record("delete " + testing::utf8(path)); }
    Text desktopFolder() override { return desktop; }
    int createShellLink(const ShortcutPlan& s) override {
        record("link " + testing::utf8(s.linkPath) + " -> " + testing::utf8(s.targetPath) + " (" +
               testing::utf8(s.description) + ")");
        return 1;
    }
    bool isExistingFile(const Text& path) override { return existingFiles.count(path) != 0; }
    int runProgram(const LaunchPlan& launch) override {
        record("run " + testing::utf8(launch.commandLine) + " in " + testing::utf8(launch.programFolder));
        return 1;
    }

private:
    void record(const std::string& call) {
        calls.push_back(call);
        if (call == closeDuring) closed_ = true;
    }

    bool closed_ = false;
};

}  // namespace gbsetup
