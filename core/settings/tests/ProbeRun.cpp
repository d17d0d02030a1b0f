/*
 * Starts a program with posix_spawn, waits for it to end and returns its exit status and both
 * output streams. The child's environment is ours overlaid with the caller's entries. Its output
 * goes to temporary files rather than pipes, so a child that prints a lot cannot block on a full
 * pipe while we wait.
 */
#include "core/settings/tests/ProbeRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace settings::testing {

ProbeResult runProbe(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // Splitting at the first equals sign keeps later ones in the value: A=b=c gives the name A
        // and the value b=c.
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // This must follow the copy of our own environment, so that the caller's entries win.
    for (const auto& [name, value] : environment)
        env[name] = value;
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env)
        envStrings.push_back(name + "=" + value);
    // The pointers refer into envStrings, so they are taken only once it is complete; growing it
    // later could move the strings. The argument list below follows the same rule.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    // The null pointer marks the end of the array for posix_spawn.
    envp.push_back(nullptr);

    std::vector<std::string> args{program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    char outName[] = "/tmp/bm-probe-out-XXXXXX";
    char errName[] = "/tmp/bm-probe-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    ::close(errFd);
    ProbeResult result;
    if (error == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        // A child that exits with 3 gives 3, and one killed by signal 9 gives 137.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    auto slurp = [](const char* name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    result.output = slurp(outName);
    result.errors = slurp(errName);
    ::unlink(outName);
    ::unlink(errName);
    // Throwing only now means that the temporary files are already removed when the start fails.
    if (error != 0) throw std::runtime_error("cannot start " + program.string());
    return result;
}

}  // namespace settings::testing
