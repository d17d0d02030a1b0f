#include "platform/process/Process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace platform::process {

Process::Process(std::filesystem::path launchPath, std::vector<std::string> arguments)
    : launchPath_(std::move(launchPath)), arguments_(std::move(arguments)) {}

Process::~Process() {
    // Reap a child nobody waited for, so it does not linger as a zombie.
    if (pid_ > 0 && !status_) {
        int raw = 0;
        while (::waitpid(pid_, &raw, WNOHANG) < 0 && errno == EINTR) {
        }
    }
}

void Process::launch() {
    if (pid_ > 0) throw ProcessError("process already launched");
    if (launchPath_.empty()) throw ProcessError("no launch path");

    const std::string path = launchPath_.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto& a : arguments_)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    char** env = environ;
    if (environment_) {
        for (auto& [k, v] : *environment_)
            envStrings.push_back(k + "=" + v);
        for (auto& s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        env = envp.data();
    }

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), env);
    if (rc != 0) throw ProcessError("cannot launch " + path + ": " + std::strerror(rc));
    pid_ = pid;
}

void Process::waitUntilExit() {
    if (pid_ <= 0 || status_) return;
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &raw, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        status_ = 255;
        return;
    }
    if (WIFEXITED(raw))
        status_ = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw))
        status_ = 128 + WTERMSIG(raw);
    else
        status_ = 255;
}

int Process::terminationStatus() const {
    if (!status_) throw ProcessError("process has not exited");
    return *status_;
}

std::optional<std::filesystem::path> executablePath(pid_t pid) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return std::nullopt;
    return target;
}

}  // namespace platform::process
