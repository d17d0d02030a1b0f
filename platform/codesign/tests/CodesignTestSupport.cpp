#include "platform/codesign/tests/CodesignTestSupport.h"

#include "platform/codesign/AnchorStore.h"
#include "platform/codesign/CodeSigner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace platform::codesign::testing {

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        bool replaced = false;
        for (const auto& e : extra) {
            replaced = replaced || text.substr(0, text.find('=')) == e.substr(0, e.find('='));
        }
        if (!replaced) result.push_back(text);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

void makePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::strerror(errno));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environmentWith(environment);
    auto argp = pointers(args);
    auto envp = pointers(env);
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    return pid;
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/bm-codesign-test.XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) {
    int out[2], err[2];
    makePipe(out);
    makePipe(err);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = -1;
    try {
        pid = spawn(argv, environment, devNull, out[1], err[1]);
    } catch (...) {
        for (int fd : {out[0], out[1], err[0], err[1], devNull})
            ::close(fd);
        throw;
    }
    for (int fd : {out[1], err[1], devNull})
        ::close(fd);
    ProcessResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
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
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    result.exitCode = waitFor(pid);
    return result;
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    makePipe(in);
    makePipe(out);
    pid_ = spawn(argv, {}, in[0], out[1], 2);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
}

RunningProcess::~RunningProcess() {
    ::close(input_);
    ::close(output_);
    waitFor(pid_);
}

std::string RunningProcess::readLine() {
    std::string line;
    char c;
    while (::read(output_, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

std::filesystem::path helperProgram() {
    return BM_CODESIGN_TEST_HELPER;
}
std::filesystem::path toolProgram() {
    return BM_CODESIGN_TOOL;
}
std::filesystem::path devCertScript() {
    return BM_CODESIGN_DEV_CERT_SCRIPT;
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path makeBundle(const std::filesystem::path& dir, const std::string& name,
                                 bool withInfoPlist, const std::string& extension) {
    const auto bundle = dir / (name + extension);
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    std::filesystem::copy_file(helperProgram(), bundle / "Contents" / "MacOS" / name);
    if (withInfoPlist) {
        foundation::PlistDictionary info;
        info.set("CFBundleExecutable", name);
        info.set("CFBundleIdentifier", "test." + name);
        info.set("CFBundlePackageType", "APPL");
        foundation::PlistValue(std::move(info))
            .writeFile(bundle / "Contents" / "Info.plist", foundation::PlistFormat::xml);
    }
    return bundle;
}

std::filesystem::path makeBareExecutable(const std::filesystem::path& dir,
                                         const std::string& name) {
    const auto path = dir / name;
    std::filesystem::copy_file(helperProgram(), path);
    return path;
}

Signers::Signers() {
    good = trusted.issue({});
    otherTeam = trusted.issue({.ou = "Z7Y6X5W4V3"});
    noCaMarker = trusted.issue({.intermediateMarker = false});
    noLeafMarker = trusted.issue({.leafMarker = false});
    underUntrustedRoot = untrusted.issue({});
    serverOnly = trusted.issue({.codeSigningUsage = false});
    expired = trusted.issue({.expired = true});
    anchors = dir_.path() / "anchors.pem";
    writeFile(anchors, trusted.rootPem());
    ::setenv(AnchorStore::environmentVariable, anchors.c_str(), 1);
}

const Signers& Signers::shared() {
    static const Signers signers;
    return signers;
}

void signWith(const std::filesystem::path& path, const IssuedChain& chain,
              const std::string& identifier, const foundation::PlistDictionary& entitlements) {
    sign(path, chain.keyPem, chain.chainPem, identifier, team, entitlements);
}

}  // namespace platform::codesign::testing
