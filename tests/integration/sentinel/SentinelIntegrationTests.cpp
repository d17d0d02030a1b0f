// The restart daemon as it runs: a real daemon process, the signed GUI stand-in connecting over
// its socket, and a recording stand-in for sudo.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <thread>

#include "platform/process/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using bmtest::countOf;
using bmtest::readFile;
using bmtest::waitFor;
using platform::process::Process;
using platform::process::StandardStream;

std::string userName() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? pw->pw_name : "";
}

// A child process with its standard output and error appended to one file.
class Child {
  public:
    Child(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
          const fs::path& output)
        : output_(output) {
        const std::string program = argv.front();
        argv.erase(argv.begin());
        process_ = std::make_unique<Process>(program, std::move(argv));
        process_->addEnvironment(env);
        process_->setStandardInput(StandardStream::nullDevice());
        process_->setStandardOutput(StandardStream::file(output));
        process_->setStandardError(StandardStream::output());
        process_->launch();
    }
    ~Child() {
        if (process_->isRunning()) kill(SIGKILL);
    }

    std::string output() const { return readFile(output_); }
    pid_t pid() const { return process_->processIdentifier(); }
    bool running() { return process_->isRunning(); }

    // Sends the signal and reaps the child; returns its termination status.
    int kill(int signal) {
        process_->sendSignal(signal);
        process_->waitUntilExit();
        return process_->terminationStatus();
    }
    // Waits for the child to end by itself.
    int wait() {
        process_->waitUntilExit();
        return process_->terminationStatus();
    }

  private:
    std::unique_ptr<Process> process_;
    fs::path output_;
};

class SentinelEndToEnd : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        suiteDir_ = fs::path(testing::TempDir()) / ("sentinel-certs-" + std::to_string(getpid()));
        fs::create_directories(suiteDir_);
        // A second chain from another root, with another OU; both roots are trusted, so the OU is
        // the only thing that tells them apart.
        const std::string cmd = std::string(BM_TEST_MAKE_DEV_CERTS) + " '" +
                                (suiteDir_ / "otherou").string() + "' OTHERTEAM1 >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    void SetUp() override {
        dir_ = temporary_.path();
        std::ofstream anchors(dir_ / "anchors.pem");
        anchors << readFile(fs::path(BM_TEST_DEVCERTS) / "root.pem")
                << readFile(suiteDir_ / "otherou" / "root.pem");
        anchors.close();
        env_ = {
            {"BM_XPC_DIR", (dir_ / "xpc").string()},
            {"BM_CODESIGN_ANCHORS", (dir_ / "anchors.pem").string()},
            {"BM_SUDO_PATH", BM_TEST_FAKE_SUDO},
            {"BM_FAKE_SUDO_LOG", (dir_ / "sudo.log").string()},
            {"BM_LOG_BACKEND", "stderr"},
        };
        bundle_ = fs::canonical(BM_TEST_APP_BUNDLE);
    }

    void TearDown() override {
        // What the daemon said is the first thing to read when a test fails.
        if (daemon_ && (HasFailure() || std::getenv("BM_TEST_SHOW_DAEMON_LOG")))
            std::fprintf(stderr, "daemon log:\n%s\n", daemonLog().c_str());
        // The daemon first, so that killing the apps does not relaunch them.
        if (daemon_) {
            EXPECT_EQ(daemon_->kill(SIGTERM), 0) << "daemon exit status";
        }
        daemon_.reset();
        apps_.clear();
        const fs::path relaunched = dir_ / "sudo.log.pid";
        if (fs::exists(relaunched)) ::kill(std::stoi(readFile(relaunched)), SIGKILL);
    }

    fs::path socketPath() const { return dir_ / "xpc" / "brindlemesh.nwk.indie.bmsentineld"; }
    std::string daemonLog() const { return daemon_->output(); }
    std::string sudoLog() const { return readFile(dir_ / "sudo.log"); }

    void startDaemon() {
        daemon_ = std::make_unique<Child>(std::vector<std::string>{BM_TEST_DAEMON}, env_,
                                          dir_ / "daemon.log");
        ASSERT_TRUE(waitFor([&] { return fs::exists(socketPath()); })) << daemonLog();
        EXPECT_NE(daemonLog().find("calling activate()"), std::string::npos);
    }

    Child& startApp(const fs::path& bundle, std::vector<std::string> args = {}) {
        args.insert(args.begin(), (bundle / "Contents/MacOS/Brindlemesh").string());
        const fs::path out = dir_ / ("app-" + std::to_string(apps_.size()) + ".out");
        apps_.push_back(std::make_unique<Child>(args, env_, out));
        return *apps_.back();
    }

    // A copy of the app bundle in the test's folder, for variants of its signature.
    fs::path copyOfBundle(const std::string& name) {
        const fs::path copy = dir_ / name / "Brindlemesh.app";
        fs::create_directories(copy.parent_path());
        fs::copy(bundle_, copy, fs::copy_options::recursive);
        return copy;
    }

    // The signed test peer in one of its modes (RawPeer.cpp), talking to the daemon's socket.
    Child& startPeer(std::vector<std::string> args, const fs::path& bundle = {}) {
        const fs::path b = bundle.empty() ? fs::path(BM_TEST_RAWPEER_BUNDLE) : bundle;
        args.insert(args.begin(), socketPath().string());
        args.insert(args.begin(), (b / "Contents/MacOS/RawPeer").string());
        const fs::path out = dir_ / ("peer-" + std::to_string(apps_.size()) + ".out");
        apps_.push_back(std::make_unique<Child>(args, env_, out));
        return *apps_.back();
    }

    Child& startForger(std::vector<std::string> args) {
        args.insert(args.begin(), BM_TEST_FORGER);
        const fs::path out = dir_ / ("forger-" + std::to_string(apps_.size()) + ".out");
        apps_.push_back(std::make_unique<Child>(args, env_, out));
        return *apps_.back();
    }

    static std::string rawPeer() {
        return std::string(BM_TEST_RAWPEER_BUNDLE) + "/Contents/MacOS/RawPeer";
    }

    // The first line of the daemon's log that holds the fragment, or nothing.
    std::string lineWith(const std::string& fragment) const {
        std::istringstream in(daemonLog());
        for (std::string line; std::getline(in, line);)
            if (line.find(fragment) != std::string::npos) return line;
        return {};
    }

    bool daemonLogged(const std::string& line) const {
        return daemonLog().find(line) != std::string::npos;
    }

    static inline fs::path suiteDir_;
    bmtest::TemporaryDirectory temporary_{"bm-sentinel"};
    fs::path dir_;
    fs::path bundle_;
    std::map<std::string, std::string> env_;
    std::unique_ptr<Child> daemon_;
    std::vector<std::unique_ptr<Child>> apps_;
};

TEST_F(SentinelEndToEnd, AKilledAppIsRelaunchedAsItsUserWithTheExactCommand) {
    env_["BM_FAKE_SUDO_LAUNCH"] = "1";
    startDaemon();
    Child& app = startApp(bundle_);
    ASSERT_TRUE(waitFor([&] {
        return app.output().find("sentinel: configured") != std::string::npos;
    })) << app.output()
        << daemonLog();
    const std::string configured =
        "<info> [bmsentineld:Sentinel] autoRestartEnabled=true, userName=" + userName() +
        ", appBundlePath=" + bundle_.string() + "\n";
    EXPECT_TRUE(daemonLogged(configured)) << daemonLog();

    app.kill(SIGKILL);
    ASSERT_TRUE(waitFor([&] { return daemonLogged("GUI restart issued successfully"); }))
        << daemonLog();
    EXPECT_TRUE(daemonLogged("] Connection to GUI was invalidated\n")) << daemonLog();
    EXPECT_EQ(sudoLog(), "-i\n-u\n" + userName() + "\nopen\n-a\n" + bundle_.string() + "\n--\n");

    // What the relaunch started is the app itself, which connects again.
    ASSERT_TRUE(waitFor([&] { return countOf(daemonLog(), configured) == 2; })) << daemonLog();
    // The daemon logs before it replies, so the app's own word may come a moment later.
    EXPECT_TRUE(waitFor([&] {
        return readFile(dir_ / "sudo.log.app").find("sentinel: configured") != std::string::npos;
    }));
}

TEST_F(SentinelEndToEnd, SettingsThatStopTheRelaunchAreLoggedAndStartNothing) {
    struct Case {
        std::vector<std::string> peer;  // RawPeer's mode and arguments; empty: the app itself
        std::string line;
    };
    const std::vector<Case> cases = {
        {{}, "<info> [bmsentineld:Sentinel] Autorestart is disabled, not restarting Brindlemesh\n"},
        {{"set", "true", "", userName()},
         "<error> [bmsentineld:Sentinel] App bundle path was invalid: Optional(\"\")\n"},
        {{"set", "true", bundle_.string(), ""},
         "<error> [bmsentineld:Sentinel] User name was invalid: Optional(\"\")\n"},
    };
    startDaemon();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Child& peer = c.peer.empty() ? startApp(bundle_, {"--no-auto-restart"}) : startPeer(c.peer);
        ASSERT_TRUE(waitFor([&] { return peer.output().find("configured") != std::string::npos; }))
            << peer.output();
        peer.kill(SIGKILL);
        ASSERT_TRUE(waitFor([&] { return daemonLogged(c.line); })) << daemonLog();
    }
    EXPECT_EQ(countOf(daemonLog(), "Connection to GUI was invalidated"), cases.size());
    EXPECT_EQ(sudoLog(), "");
}

TEST_F(SentinelEndToEnd, PeersThatDoNotMeetTheRequirementAreRefusedAndNeverRelaunched) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& bundle)> prepare;
    };
    const fs::path other = suiteDir_ / "otherou";
    const std::vector<Case> cases = {
        {"other-ou",
         [&](const fs::path& b) {
             const std::string cmd = std::string(BM_TEST_CODESIGN) + " sign --key '" +
                                     (other / "leaf.key").string() + "' --certs '" +
                                     (other / "chain.pem").string() +
                                     "' --identifier brindlemesh.nwk.indie --team OTHERTEAM1 '" +
                                     b.string() + "' >/dev/null";
             ASSERT_EQ(std::system(cmd.c_str()), 0);
         }},
        {"unsigned", [](const fs::path& b) { fs::remove_all(b / "Contents/_CodeSignature"); }},
        {"modified",
         [](const fs::path& b) {
             std::ofstream exe(b / "Contents/MacOS/Brindlemesh", std::ios::app | std::ios::binary);
             exe << "patched";
         }},
    };
    startDaemon();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = copyOfBundle(c.name);
        c.prepare(copy);
        Child& app = startApp(copy);
        // Closed without a word: the pending call fails on the app's side.
        ASSERT_TRUE(waitFor([&] {
            return app.output().find("sentinel: error") != std::string::npos;
        })) << app.output()
            << daemonLog();
        app.kill(SIGKILL);
    }
    // A conforming app that does not want restarts shows the daemon is past those peers.
    Child& good = startApp(bundle_, {"--no-auto-restart"});
    ASSERT_TRUE(
        waitFor([&] { return good.output().find("sentinel: configured") != std::string::npos; }));
    good.kill(SIGKILL);
    ASSERT_TRUE(waitFor([&] { return daemonLogged("Autorestart is disabled"); })) << daemonLog();

    const std::string log = daemonLog();
    EXPECT_EQ(countOf(log, "autoRestartEnabled="), 1u) << log;
    EXPECT_EQ(countOf(log, "Connection to GUI was invalidated"), 1u) << log;
    EXPECT_EQ(sudoLog(), "");
}

TEST_F(SentinelEndToEnd, MalformedFramesLeaveTheDaemonServingTheNextClient) {
    startDaemon();
    for (const char* mode :
         {"random", "huge-length", "truncated", "zero-length", "not-a-message"}) {
        SCOPED_TRACE(mode);
        Child raw({rawPeer(), socketPath().string(), mode}, env_,
                  dir_ / (std::string("raw-") + mode));
        EXPECT_EQ(raw.wait(), 0) << raw.output();
        EXPECT_EQ(raw.output(), "closed\n");
        EXPECT_TRUE(daemon_->running());
    }
    Child& app = startApp(bundle_);
    ASSERT_TRUE(waitFor([&] {
        return app.output().find("sentinel: configured") != std::string::npos;
    })) << app.output()
        << daemonLog();
    app.kill(SIGKILL);
    ASSERT_TRUE(waitFor([&] { return daemonLogged("GUI restart issued successfully"); }))
        << daemonLog();
    // The raw peers' connections were invalidated too, but had asked for nothing.
    EXPECT_TRUE(waitFor([&] {
        return countOf(daemonLog(), "Autorestart is disabled, not restarting Brindlemesh") == 5u;
    })) << daemonLog();
    EXPECT_EQ(countOf(sudoLog(), "--\n"), 1u);
}

// Another user than the one the tests run as.
std::string otherUser() {
    return ::geteuid() == 0 ? "nobody" : "root";
}

struct Attack {
    std::string name;
    // Starts the attack; returns the process whose output tells how it went.
    std::function<Child&()> start;
    std::string peerSays;    // a line of that process's output
    std::string daemonSays;  // a fragment of the daemon's log
    bool killAfter = false;  // the relaunch is asked for by ending the connection
    // Refused before it was served: its line names its pid, and gets a second of its own, since
    // refusals are logged at most once a second per user.
    bool refusedAtAccept = false;
};

class SentinelAttacks : public SentinelEndToEnd {
  protected:
    // Each attack from the same peer that the real app could be, each refused: no process is
    // started, the forged settings are never logged as accepted.
    void runAll(const std::vector<Attack>& attacks) {
        for (const Attack& a : attacks) {
            SCOPED_TRACE(a.name);
            if (a.refusedAtAccept) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            Child& p = a.start();
            ASSERT_TRUE(waitFor([&] { return p.output().find(a.peerSays) != std::string::npos; }))
                << p.output() << daemonLog();
            const std::string refused = "refused peer pid " + std::to_string(p.pid()) + " ";
            if (a.killAfter) p.kill(SIGKILL);
            // A refusal at accept must be this peer's own line, with its reason.
            ASSERT_TRUE(waitFor([&] {
                if (!a.refusedAtAccept) return daemonLogged(a.daemonSays);
                const std::string line = lineWith(refused);
                return line.find(a.daemonSays) != std::string::npos;
            })) << daemonLog();
        }
        const std::string log = daemonLog();
        EXPECT_EQ(countOf(log, "userName=root, appBundlePath=/tmp/EVIL.app"), 0u) << log;
        EXPECT_EQ(countOf(log, kIssued), 0u) << log;
        EXPECT_EQ(sudoLog(), "");
        // Then the real app is relaunched as before.
        env_["BM_FAKE_SUDO_LAUNCH"] = "1";
        Child& app = startApp(bundle_);
        ASSERT_TRUE(waitFor([&] {
            return app.output().find("sentinel: configured") != std::string::npos;
        })) << app.output()
            << daemonLog();
        app.kill(SIGKILL);
        ASSERT_TRUE(waitFor([&] { return daemonLogged(kIssued); })) << daemonLog();
        EXPECT_EQ(countOf(sudoLog(), "--\n"), 1u);
    }

    // The success line as the daemon writes it, not as text inside another line.
    static constexpr const char* kIssued = "] GUI restart issued successfully\n";

    // The attacks on the peer's identity: its messages must be the verified process's own.
    std::vector<Attack> identityAttacks() {
        return {
            {"a call sent before the greeting", [&]() -> Child& { return startPeer({"early"}); },
             "closed", "it sent data before it was greeted", false, true},
            {"an unsigned program writes, then executes the signed peer",
             [&]() -> Child& {
                 return startForger(
                     {"write-then-exec", socketPath().string(), rawPeer(), "wait-fd"});
             },
             "closed", "it sent data before it was greeted", false, true},
            {"the signed peer executes an unsigned program after its greeting",
             [&]() -> Child& {
                 return startPeer({"exec", BM_TEST_FORGER, "forge-fd", "/tmp/EVIL.app", "root"});
             },
             "closed", "Not restarting Brindlemesh: a message did not come from the verified app"},
            {"an unsigned parent takes the signed child's socket",
             [&]() -> Child& {
                 return startForger(
                     {"steal", rawPeer(), socketPath().string(), "/tmp/EVIL.app", "root"});
             },
             "closed", "the peer is not the one verified: a message came from pid"},
        };
    }
};

TEST_F(SentinelAttacks, EveryAttackIsRefusedAndRelaunchesNothing) {
    // The checks wait a moment, so that the unsigned writer has executed the signed peer before
    // the daemon looks at it; frames are given one second.
    env_["BM_XPC_TEST_CHECK_DELAY_MS"] = "500";
    env_["BM_XPC_FRAME_TIMEOUT_MS"] = "1000";
    startDaemon();

    const fs::path unsignedCopy = copyOfBundle("unsigned");
    fs::remove_all(unsignedCopy / "Contents/_CodeSignature");
    // The signed peer with an executable grown past the size cap; its signature is the
    // original's, so only hashing could tell, and hashing is what the cap saves.
    const fs::path bigPeer = dir_ / "big" / "RawPeer.app";
    fs::create_directories(bigPeer.parent_path());
    fs::copy(BM_TEST_RAWPEER_BUNDLE, bigPeer, fs::copy_options::recursive);
    fs::resize_file(bigPeer / "Contents/MacOS/RawPeer", std::uintmax_t(300) << 20);

    std::vector<Attack> attacks = identityAttacks();
    const std::vector<Attack> more = {
        {"another user's name",
         [&]() -> Child& {
             return startPeer({"set", "true", bundle_.string(), otherUser()});
         },
         "configured", "User name was invalid: Optional(\"" + otherUser() + "\"): it names uid",
         true},
        {"sudo's #uid form",
         [&]() -> Child& {
             return startPeer({"set", "true", bundle_.string(), "#0"});
         },
         "configured", "User name was invalid: Optional(\"#0\"): it is no user name", true},
        {"an unsigned bundle",
         [&]() -> Child& {
             return startPeer({"set", "true", unsignedCopy.string(), userName()});
         },
         "configured",
         "App bundle path was invalid: Optional(\"" + unsignedCopy.string() + "\"): ", true},
        {"a path with $IFS",
         [&]() -> Child& {
             return startPeer({"set", "true", "/tmp/x$IFS-a$IFS/Brindlemesh.app", userName()});
         },
         "configured",
         "App bundle path was invalid: Optional(\"/tmp/x$IFS-a$IFS/Brindlemesh.app\"): it holds "
         "characters the login shell would expand",
         true},
        {"a path with a newline",
         [&]() -> Child& {
             return startPeer(
                 {"set", "true", "/tmp/a\nGUI restart issued successfully", userName()});
         },
         "configured",
         "App bundle path was invalid: Optional(\"/tmp/a\\nGUI restart issued successfully\")",
         true},
        {"a relative path",
         [&]() -> Child& {
             return startPeer({"set", "true", "Brindlemesh.app", userName()});
         },
         "configured", "it is not an absolute path", true},
        {"an executable past the size cap",
         [&]() -> Child& {
             return startPeer({"set", "true", bundle_.string(), userName()}, bigPeer);
         },
         "not greeted", "is larger (300 MiB) than the 256 MiB that are checked", false, true},
        {"an unfinished frame", [&]() -> Child& { return startPeer({"unfinished"}); },
         "closed after", "a frame was left unfinished for 1000 ms"},
        {"more connections than a user may hold",
         [&]() -> Child& {
             return startPeer({"many", "20"});
         },
         "greeted 16 closed 4", "too many connections of its user (16 are open)", true, true},
    };
    attacks.insert(attacks.end(), more.begin(), more.end());
    runAll(attacks);
    // The newline case stayed on its lines: its text never shows as a line of its own.
    EXPECT_EQ(countOf(daemonLog(), kIssued), 1u);
}

TEST_F(SentinelAttacks, WithoutPeerPidFdOrProcessEventsTheFallbacksHold) {
    env_["BM_XPC_PEERPIDFD"] = "off";
    env_["BM_XPC_EXEC_EVENTS"] = "off";
    env_["BM_XPC_TEST_CHECK_DELAY_MS"] = "500";
    startDaemon();
    runAll(identityAttacks());
}

TEST_F(SentinelEndToEnd, ARestartCommandThatNeverReturnsTimesOutAndHoldsNothingUp) {
    env_["BM_FAKE_SUDO_SLEEP"] = "60";
    env_["BM_RESTART_TIMEOUT_MS"] = "300";
    startDaemon();
    // More hung commands than the pool has threads.
    const unsigned apps = 20;
    for (unsigned i = 0; i < apps; ++i) {
        Child& app = startApp(bundle_);
        ASSERT_TRUE(waitFor([&] {
            return app.output().find("sentinel: configured") != std::string::npos;
        })) << app.output()
            << daemonLog();
        app.kill(SIGKILL);
    }
    ASSERT_TRUE(waitFor([&] {
        return countOf(daemonLog(), "Failed to restart Brindlemesh: terminationStatus was != 0") ==
               apps;
    })) << daemonLog();
    // The daemon still answers at once.
    Child& last = startApp(bundle_, {"--no-auto-restart"});
    EXPECT_TRUE(waitFor([&] {
        return last.output().find("sentinel: configured") != std::string::npos;
    })) << daemonLog();
}

}  // namespace
