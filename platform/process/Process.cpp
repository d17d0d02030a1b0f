/*
 * Starts child processes with posix_spawn, wires up their standard streams and collects their exit
 * status. Process::launch turns the stream settings into spawn actions and keeps the parent's pipe
 * ends in fds_; from then on pid_ marks a launched child and status_ one whose status has been
 * collected. Waiting, polling and signalling all depend on those two. runToCompletion drives the
 * whole sequence for callers who want just the output and the status.
 */
#include "platform/process/Process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace platform::process {

namespace {

// Setting -1 makes a second call do nothing, so a descriptor number reused elsewhere is not closed
// by mistake.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Follows the shell's convention: exit code 3 stays 3, and death by SIGKILL (9) gives 137.
int statusFrom(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return 255;
}

// Spawn file actions that own the descriptors they dup.
class Actions {
  public:
    Actions() { posix_spawn_file_actions_init(&actions_); }
    ~Actions() {
        posix_spawn_file_actions_destroy(&actions_);
        // The parent's copies of the child's ends must stay open until the spawn is done and be
        // closed after it. A write end left open here would keep the reader from ever seeing end
        // of file.
        for (int fd : childEnds_)
            ::close(fd);
    }
    posix_spawn_file_actions_t* get() { return &actions_; }

    // Sets up stream `target` (0, 1, 2); returns the parent's end of a pipe, or -1.
    int redirect(int target, const StandardStream& stream) {
        switch (stream.kind) {
            case StandardStream::Kind::inherit:
                return -1;
            case StandardStream::Kind::output:
                // Actions run in the order they were added, so this copies whatever the child's
                // standard output has become by then.
                posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, target);
                return -1;
            case StandardStream::Kind::nullDevice:
                posix_spawn_file_actions_addopen(&actions_, target, "/dev/null",
                                                 target == 0 ? O_RDONLY : O_WRONLY, 0);
                return -1;
            case StandardStream::Kind::file:
                posix_spawn_file_actions_addopen(
                    &actions_, target, stream.path.c_str(),
                    target == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_APPEND, 0644);
                return -1;
            case StandardStream::Kind::pipe: {
                int fds[2];
                // Close-on-exec keeps the parent's ends out of the child, which could otherwise
                // hold its own standard input open and never see it end. The copy made by dup2
                // does not carry the flag.
                if (::pipe2(fds, O_CLOEXEC) != 0) throw ProcessError("cannot make a pipe");
                const int childEnd = target == 0 ? fds[0] : fds[1];
                const int parentEnd = target == 0 ? fds[1] : fds[0];
                childEnds_.push_back(childEnd);
                posix_spawn_file_actions_adddup2(&actions_, childEnd, target);
                return parentEnd;
            }
        }
        return -1;
    }

  private:
    posix_spawn_file_actions_t actions_;
    std::vector<int> childEnds_;
};

}  // namespace

Process::Process(std::filesystem::path launchPath, std::vector<std::string> arguments)
    : launchPath_(std::move(launchPath)), arguments_(std::move(arguments)) {}

// A child still running is neither signalled nor waited for.
Process::~Process() {
    for (int& fd : fds_)
        closeFd(fd);
    // Reap a child that already ended, so it does not linger as a zombie.
    if (pid_ > 0 && !status_) hasExited();
}

void Process::addEnvironment(const std::map<std::string, std::string>& variables) {
    // The first call starts from a copy of the current environment, so the variables add to it or
    // override it rather than replace it. Without any call, launch passes on environ itself.
    if (!environment_) environment_ = currentEnvironment();
    for (const auto& [k, v] : variables)
        (*environment_)[k] = v;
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
        // Pointers are taken only once all strings are in place, because a growing vector moves
        // them and would leave earlier pointers dangling.
        for (auto& s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        env = envp.data();
    }

    Actions actions;
    int parentEnds[3] = {-1, -1, -1};
    try {
        // Standard output first, so that standard error can follow it.
        for (int target : {0, 1, 2})
            parentEnds[target] = actions.redirect(target, streams_[target]);
    } catch (...) {
        // These ends are not in fds_ yet, so the destructor would not close them.
        for (int& fd : parentEnds)
            closeFd(fd);
        throw;
    }
    pid_t pid = -1;
    // posix_spawn does not search PATH, and it returns the error number instead of setting errno.
    const int rc = ::posix_spawn(&pid, path.c_str(), actions.get(), nullptr, argv.data(), env);
    if (rc != 0) {
        for (int& fd : parentEnds)
            closeFd(fd);
        throw ProcessError("cannot launch " + path + ": " + std::strerror(rc));
    }
    // Set only after success, so a failed launch leaves the object ready for another try.
    pid_ = pid;
    for (int i = 0; i < 3; ++i)
        fds_[i] = parentEnds[i];
}

void Process::waitUntilExit() {
    // A child can be collected only once; a second waitpid would fail and overwrite the real
    // status with 255.
    if (pid_ <= 0 || status_) return;
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &raw, 0);
    } while (r < 0 && errno == EINTR);
    status_ = r < 0 ? 255 : statusFrom(raw);
}

bool Process::hasExited() {
    if (status_) return true;
    if (pid_ <= 0) return false;
    int raw = 0;
    const pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    // A result of 0 means the child is still running. ECHILD means there is no child left to
    // collect, so 255 stands in for the lost status.
    if (r == pid_)
        status_ = statusFrom(raw);
    else if (r < 0 && errno == ECHILD)
        status_ = 255;
    return status_.has_value();
}

void Process::sendSignal(int signal) const {
    // Once the child is collected its pid may go to an unrelated process, so no signal is sent
    // after that.
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

int Process::terminationStatus() const {
    if (!status_) throw ProcessError("process has not exited");
    return *status_;
}

void Process::closeStandardInput() {
    // With a pipe as standard input, this is how the child gets to see end of file.
    closeFd(fds_[0]);
}

std::optional<std::string> Process::readStandardOutputLine() {
    if (fds_[1] < 0) return std::nullopt;
    std::string line;
    for (;;) {
        char c;
        // One byte at a time, so nothing after the newline is taken from the pipe. The output
        // "a\nb" gives "a", then "b", then nothing; an empty line gives an empty string, which is
        // not the end.
        const ssize_t n = ::read(fds_[1], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n') return line;
        line += c;
    }
}

ProcessResult runToCompletion(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment) {
    Process process(program, arguments);
    if (!environment.empty()) process.addEnvironment(environment);
    process.setStandardInput(StandardStream::nullDevice());
    process.setStandardOutput(StandardStream::pipe());
    process.setStandardError(StandardStream::pipe());
    process.launch();

    ProcessResult result;
    // Both pipes are watched together: reading one to its end first could block forever while the
    // child waits for room in the other.
    pollfd fds[2] = {{process.standardOutput(), POLLIN, 0}, {process.standardError(), POLLIN, 0}};
    std::string* sinks[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips negative descriptors, so the finished stream no longer wakes the loop
                // while the other goes on.
                fds[i].fd = -1;  // the Process closes it
                --open;
            }
        }
    }
    // The end of both streams does not prove that the child is gone, so its status still has to be
    // waited for.
    process.waitUntilExit();
    result.terminationStatus = process.terminationStatus();
    return result;
}

std::map<std::string, std::string> currentEnvironment() {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        // Splits at the first equals sign: "A=b=c" gives the name A and the value "b=c". Entries
        // without one are left out, and of two entries with the same name the first is kept.
        const auto eq = entry.find('=');
        if (eq != std::string_view::npos)
            all.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return all;
}

std::optional<std::filesystem::path> executablePath(pid_t pid) {
    std::error_code ec;
    // The link can be unreadable because the process is gone or belongs to someone else; both give
    // nullopt rather than an exception.
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return std::nullopt;
    return target;
}

}  // namespace platform::process
