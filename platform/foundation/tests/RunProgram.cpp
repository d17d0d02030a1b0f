/*
 * Starts a child program with posix_spawn, collects its standard output through a pipe and reports
 * how it ended. The order of the steps matters: the parent closes its write end right after the
 * spawn, since read reports end of file only when no write end is open, then reads to the end and
 * only then waits. A wait before the read could hang, because a child that fills the pipe blocks
 * until someone reads it.
 */
#include "platform/foundation/tests/RunProgram.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace platform::foundation::testing {

ProgramResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extraEnvironment) {
    int pipeFds[2];
    // The flag keeps both pipe descriptors from surviving into the child; the copy that dup2 puts
    // on standard output does not carry it and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of argv, so argv must not change until the spawn has
    // returned.
    std::vector<char*> argvPtrs;
    for (std::string& a : argv)
        argvPtrs.push_back(a.data());
    argvPtrs.push_back(nullptr);

    std::vector<std::string> env(extraEnvironment);
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // An entry without '=' counts as all name, as find then gives npos.
        const std::string_view name = entry.substr(0, entry.find('='));
        bool overridden = false;
        for (const std::string& extra : extraEnvironment) {
            overridden = overridden || extra.substr(0, extra.find('=')) == name;
        }
        // With "LANG=C" among the extras, an inherited "LANG=de" is left out, so the child does
        // not see two values for one name.
        if (!overridden) env.emplace_back(entry);
    }
    std::vector<char*> envPtrs;
    for (std::string& e : env)
        envPtrs.push_back(e.data());
    envPtrs.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPtrs.data(), envPtrs.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (error != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + program.string());
    }

    ProgramResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace platform::foundation::testing
