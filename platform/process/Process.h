#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::process {

class ProcessError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A child process started with posix_spawn: the arguments go to the program one by one, never
// through a shell. Without an explicit environment the child inherits ours, and it always
// inherits our standard streams.
class Process {
  public:
    Process() = default;
    Process(std::filesystem::path launchPath, std::vector<std::string> arguments);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void setLaunchPath(std::filesystem::path path) { launchPath_ = std::move(path); }
    void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    void setEnvironment(std::map<std::string, std::string> environment) {
        environment_ = std::move(environment);
    }
    const std::filesystem::path& launchPath() const { return launchPath_; }
    const std::vector<std::string>& arguments() const { return arguments_; }

    // Throws ProcessError when the program cannot be started (missing, not executable).
    void launch();
    // Blocks the calling thread until the child exits.
    void waitUntilExit();
    bool isRunning() const { return pid_ > 0 && !status_; }
    pid_t processIdentifier() const { return pid_; }
    // The exit status, or 128 + the signal number when a signal ended the child; only after
    // waitUntilExit.
    int terminationStatus() const;

  private:
    std::filesystem::path launchPath_;
    std::vector<std::string> arguments_;
    std::optional<std::map<std::string, std::string>> environment_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The executable of a running process, from /proc/PID/exe; nullopt when it is gone or hidden.
std::optional<std::filesystem::path> executablePath(pid_t pid);

}  // namespace platform::process
