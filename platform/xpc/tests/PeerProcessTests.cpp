// Peers in processes of their own: what the listener learns about them, and the code-signing
// requirement checked against their real executables.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "TestSupport.h"
#include "platform/process/Process.h"
#include "platform/xpc/detail/PeerExecutable.h"

namespace {

using namespace platform::xpc;
using namespace xpctest;
namespace fs = std::filesystem;

// Anchors for the signed peers: set before any thread exists, filled in by the suite.
const fs::path& anchorsFile() {
    static const fs::path path = xpcRoot() / "anchors.pem";
    return path;
}
const bool anchorsSet = [] {
    ::setenv("BM_CODESIGN_ANCHORS", anchorsFile().c_str(), 1);
    return true;
}();

// A peer process whose standard output the test reads line by line.
class Child {
  public:
    explicit Child(const std::vector<std::string>& args)
        : process_(args.front(), std::vector<std::string>(args.begin() + 1, args.end())) {
        process_.setStandardOutput(platform::process::StandardStream::pipe());
        process_.launch();
        pid = process_.processIdentifier();
    }
    ~Child() {
        process_.sendSignal(SIGKILL);
        process_.waitUntilExit();
    }

    // The next line the child prints, or nothing if it closes or stays silent.
    std::optional<std::string> readLine() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{process_.standardOutput(), POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char c;
            if (::read(process_.standardOutput(), &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return std::nullopt;
    }
    int wait() {
        process_.waitUntilExit();
        return process_.terminationStatus();
    }

    pid_t pid = -1;

  private:
    platform::process::Process process_;
};

std::unique_ptr<Child> spawn(const std::vector<std::string>& args) {
    try {
        return std::make_unique<Child>(args);
    } catch (const platform::process::ProcessError&) {
        return nullptr;
    }
}

// A listening socket of our own, so that the test holds the accepted end itself.
platform::posix::UniqueFd listenAt(const fs::path& path) {
    platform::posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(fd.get(), 4) != 0) {
        return {};
    }
    return fd;
}

platform::posix::UniqueFd acceptOne(int listenFd) {
    pollfd p{listenFd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) != 1) return {};
    return platform::posix::UniqueFd(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
}

TEST(PeerProcess, TheExecutableIsThePeersOwnAndGoesWithIt) {
    TempDir dir;
    platform::posix::UniqueFd listening = listenAt(dir.path() / "s");
    ASSERT_TRUE(listening);
    auto child = spawn({XPC_TEST_PEER, "hold", (dir.path() / "s").native()});
    ASSERT_TRUE(child);
    ASSERT_EQ(child->readLine(), "connected");
    platform::posix::UniqueFd peer = acceptOne(listening.get());
    ASSERT_TRUE(peer);

    PeerExecutable exe = openPeerExecutable(peer.get());
    EXPECT_EQ(exe.credentials.pid, child->pid);
    EXPECT_EQ(exe.credentials.uid, ::getuid());
    EXPECT_EQ(exe.path, fs::canonical(XPC_TEST_PEER));
    struct stat opened {
    }, onDisk{};
    ASSERT_EQ(::fstat(exe.executable.get(), &opened), 0);
    ASSERT_EQ(::stat(XPC_TEST_PEER, &onDisk), 0);
    EXPECT_EQ(opened.st_ino, onDisk.st_ino);
    EXPECT_EQ(opened.st_dev, onDisk.st_dev);

    // Once the peer is gone its PID proves nothing: the check refuses instead of reading
    // whatever runs under that number now.
    ::kill(child->pid, SIGKILL);
    child->wait();
    EXPECT_THROW(openPeerExecutable(peer.get()), PeerIdentityError);
    PeerVerdict verdict = checkPeerRequirement(peer.get(), "anchor apple generic");
    EXPECT_FALSE(verdict.accepted);
    EXPECT_FALSE(verdict.reason.empty());
}

int run(const std::vector<std::string>& args) {
    auto child = spawn(args);
    if (!child) return -1;
    while (child->readLine()) {
    }
    return child->wait();
}

void replaceInFile(const fs::path& path, const std::string& from, const std::string& to) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    auto at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

const char* const daemonRequirement =
    "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] and certificate "
    "leaf[field.1.2.840.113635.100.6.1.13] and certificate leaf[subject.OU] = Q8H2K6N4R0";

class SignedPeers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        (void)anchorsSet;
        certs = new TempDir();
        for (auto [dir, team] :
             {std::pair{"ours", "Q8H2K6N4R0"}, std::pair{"theirs", "Z9Z9Z9Z9Z9"}}) {
            ASSERT_EQ(run({BM_MAKE_DEV_CERTS, (certs->path() / dir).native(), team}), 0);
        }
        std::ofstream anchors(anchorsFile());
        for (const char* dir : {"ours", "theirs"}) {
            std::ifstream root(certs->path() / dir / "root.pem");
            anchors << root.rdbuf();
        }
    }
    static void TearDownTestSuite() { delete certs; }

    // A copy of the peer program, signed with the chain in `dir` unless that is empty.
    fs::path peerCopy(const std::string& name, const std::string& dir, const std::string& team) {
        const fs::path copy = work.path() / name / "xpc_test_peer";
        fs::create_directories(copy.parent_path());
        fs::copy_file(XPC_TEST_PEER, copy);
        if (!dir.empty()) {
            EXPECT_EQ(
                run({BM_CODESIGN_TOOL, "sign", "--key", (certs->path() / dir / "leaf.key").native(),
                     "--certs", (certs->path() / dir / "chain.pem").native(), "--identifier",
                     "brindlemesh.test.xpc-peer", "--team", team, copy.native()}),
                0);
        }
        return copy;
    }

    static TempDir* certs;
    TempDir work;
    LogCollector log;
};

TempDir* SignedPeers::certs = nullptr;

TEST_F(SignedPeers, OnlyPeersMeetingTheRequirementAreServed) {
    EchoService service(uniqueServiceName("signed"));
    service.listener().setConnectionCodeSigningRequirement(daemonRequirement);

    struct Case {
        std::string name;
        std::string certs;
        std::string team;
        bool tamper;
        bool served;
    };
    const std::vector<Case> cases = {
        {"signed", "ours", "Q8H2K6N4R0", false, true},
        {"unsigned", "", "", false, false},
        {"changed-after-signing", "ours", "Q8H2K6N4R0", true, false},
        {"other-team", "theirs", "Z9Z9Z9Z9Z9", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refusals are logged at most once a second per user: let each have its own line.
        if (!c.served) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const fs::path exe = peerCopy(c.name, c.certs, c.team);
        if (c.tamper) replaceInFile(exe, "XPC-PEER-MARKER-0", "XPC-PEER-MARKER-1");

        auto child = spawn({exe.native(), "call", service.listener().serviceName(), c.name});
        ASSERT_TRUE(child);
        const pid_t pid = child->pid;
        const auto line = child->readLine();
        EXPECT_EQ(child->wait(), c.served ? 0 : 1) << line.value_or("(no output)");
        if (c.served) {
            EXPECT_EQ(line, "reply " + c.name);
            auto accepted = service.accepted().pop();
            ASSERT_TRUE(accepted);
            EXPECT_EQ((*accepted)->processIdentifier(), pid);
        } else {
            EXPECT_EQ(line, "error 4097");
            // The refusal names the process and the executable that was checked.
            EXPECT_TRUE(log.waitFor({"refused peer pid " + std::to_string(pid), exe.native()}));
        }
    }
    EXPECT_EQ(service.accepted().size(), 0u);
}

// Nothing a process wrote before it was verified is read: a signed peer that speaks before its
// greeting is refused without a word, and its delegate never hears of it.
TEST_F(SignedPeers, APeerThatSpeaksBeforeItsGreetingIsRefused) {
    EchoService service(uniqueServiceName("early"));
    service.listener().setConnectionCodeSigningRequirement(daemonRequirement);
    // The check waits, so that the call is surely there before it is done.
    ::setenv("BM_XPC_TEST_CHECK_DELAY_MS", "200", 1);
    const fs::path exe = peerCopy("early", "ours", "Q8H2K6N4R0");
    auto child = spawn({exe.native(), "early", service.listener().socketPath().native()});
    ASSERT_TRUE(child);
    const pid_t pid = child->pid;
    EXPECT_EQ(child->readLine(), "closed");
    EXPECT_EQ(child->wait(), 0);
    ::unsetenv("BM_XPC_TEST_CHECK_DELAY_MS");
    EXPECT_TRUE(log.waitFor(
        {"refused peer pid " + std::to_string(pid), "it sent data before it was greeted"}));
    EXPECT_EQ(service.accepted().size(), 0u);
}

// The library's lines go through the system log: BM_LOG_LEVEL and BM_LOG_BACKEND decide, and
// each line carries the process's name as subsystem and "xpc" as category.
TEST(XpcLog, LinesFollowTheLevelAndBackendSettings) {
    TempDir dir;
    struct Case {
        std::string level;
        bool errorLine;
        bool defaultLine;
    };
    const std::vector<Case> cases = {
        {"default", true, true},
        {"error", true, false},
        {"fault", false, false},
    };
    const std::string errorLine =
        "<error> [xpc_test_peer:xpc] test.log-lines.nobody: cannot connect";
    const std::string defaultLine = "<default> [xpc_test_peer:xpc] test.log-lines.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const auto result =
            platform::process::runToCompletion(XPC_TEST_PEER, {"log-lines"},
                                               {{"BM_LOG_BACKEND", "stderr"},
                                                {"BM_LOG_LEVEL", c.level},
                                                {"BM_XPC_USER_DIR", dir.path().native()}});
        EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, "done\n");
        const std::string& err = result.standardError;
        EXPECT_EQ(err.find(errorLine) != std::string::npos, c.errorLine) << err;
        EXPECT_EQ(err.find(defaultLine) != std::string::npos &&
                      err.find("dropped a call of unknown selector missing:") != std::string::npos,
                  c.defaultLine)
            << err;
    }
    // The journal backend writes nothing to standard error, also where no journal runs.
    const auto journal =
        platform::process::runToCompletion(XPC_TEST_PEER, {"log-lines"},
                                           {{"BM_LOG_BACKEND", "journal"},
                                            {"BM_LOG_LEVEL", "debug"},
                                            {"BM_XPC_USER_DIR", dir.path().native()}});
    EXPECT_EQ(journal.terminationStatus, 0);
    EXPECT_EQ(journal.standardError.find("[xpc_test_peer:xpc]"), std::string::npos)
        << journal.standardError;
}

}  // namespace
