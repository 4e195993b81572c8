/*
 * Starts a program through posix_spawnp and waits for it to end. The redirections and the change
 * of folder are queued as file actions, which the child carries out in the order they were added
 * before the program runs.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "packer/run_program.h"

// POSIX leaves it to the program to declare this; the child gets the packer's own environment.
extern char** environ;

namespace gbsetup::packer {
namespace {

class SpawnActions {
public:
    SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    // Only a list whose setup succeeded may be destroyed.
    ~SpawnActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

}  // namespace

bool runProgram(const std::vector<std::string>& arguments, const std::string& folder, const std::string& outputPath,
                int& exitCode, std::string& error) {
    std::vector<char*> argv;
    // The pointers borrow from `arguments`, and posix_spawnp does not write through them despite
    // its type.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // In this order: the output file's path may be relative to the packer's folder, a program
    // path to the command's.
    SpawnActions actions;
    // The posix_spawn calls return their error number instead of setting errno, so the first
    // failure is kept here and skips the remaining steps.
    int failed = actions.ok() ? 0 : ENOMEM;
    if (!failed) failed = ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    if (!failed)
        failed =
            ::posix_spawn_file_actions_addopen(actions.get(), 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // Comes after output 1 is opened, so that errors go into the same file.
    if (!failed) failed = ::posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
    if (!failed) failed = ::posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str());
    pid_t child = 0;
    if (!failed) failed = ::posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), environ);
    if (failed) {
        error = std::strerror(failed);
        return false;
    }
    int status = 0;
    // A signal to the packer can interrupt the wait without the child having ended.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = std::strerror(errno);
            return false;
        }
    }
    // A child ended by signal 9 gives 137.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::string outputText(const std::string& bytes) { return bytes; }

}  // namespace gbsetup::packer
