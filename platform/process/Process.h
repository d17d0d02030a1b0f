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

// Where one standard stream of a child goes.
struct StandardStream {
    enum class Kind { inherit, nullDevice, file, pipe, output };
    Kind kind = Kind::inherit;
    std::filesystem::path path;  // for a file: appended to, created when missing

    static StandardStream inherit() { return {}; }
    static StandardStream nullDevice() { return {Kind::nullDevice, {}}; }
    static StandardStream file(std::filesystem::path p) { return {Kind::file, std::move(p)}; }
    // A pipe whose other end the parent holds (standardInput()/standardOutput()/...).
    static StandardStream pipe() { return {Kind::pipe, {}}; }
    // Standard error only: the same place as standard output.
    static StandardStream output() { return {Kind::output, {}}; }
};

// A child process started with posix_spawn: the arguments go to the program one by one, never
// through a shell. Without an explicit environment the child inherits ours; its standard
// streams are ours unless redirected.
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
    // Our environment with these variables added or replaced.
    void addEnvironment(const std::map<std::string, std::string>& variables);
    void setStandardInput(StandardStream stream) { streams_[0] = std::move(stream); }
    void setStandardOutput(StandardStream stream) { streams_[1] = std::move(stream); }
    void setStandardError(StandardStream stream) { streams_[2] = std::move(stream); }

    const std::filesystem::path& launchPath() const { return launchPath_; }
    const std::vector<std::string>& arguments() const { return arguments_; }

    // Throws ProcessError when the program cannot be started (missing, not executable).
    void launch();
    // Blocks the calling thread until the child exits.
    void waitUntilExit();
    // Reaps the child when it has exited, without blocking.
    bool hasExited();
    bool isRunning() { return pid_ > 0 && !hasExited(); }
    void sendSignal(int signal) const;
    pid_t processIdentifier() const { return pid_; }
    // The exit status, or 128 + the signal number when a signal ended the child; only after
    // the child was reaped.
    int terminationStatus() const;

    // The parent's ends of piped streams (-1 when not piped); owned by the Process.
    int standardInput() const { return fds_[0]; }
    int standardOutput() const { return fds_[1]; }
    int standardError() const { return fds_[2]; }
    void closeStandardInput();
    // One line of piped standard output without its newline; nothing at its end.
    std::optional<std::string> readStandardOutputLine();

  private:
    std::filesystem::path launchPath_;
    std::vector<std::string> arguments_;
    std::optional<std::map<std::string, std::string>> environment_;
    StandardStream streams_[3];
    int fds_[3] = {-1, -1, -1};
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct ProcessResult {
    int terminationStatus = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs a program to its end and collects both output streams; `environment` adds to ours.
// Throws ProcessError when it cannot be started.
ProcessResult runToCompletion(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments = {},
                              const std::map<std::string, std::string>& environment = {});

// Our environment as a map.
std::map<std::string, std::string> currentEnvironment();

// The executable of a running process, from /proc/PID/exe; nullopt when it is gone or hidden.
std::optional<std::filesystem::path> executablePath(pid_t pid);

}  // namespace platform::process
