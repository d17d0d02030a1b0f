// The restart daemon as it runs: a real daemon process, the signed GUI stand-in connecting over
// its socket, and a recording stand-in for sudo.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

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
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"--no-auto-restart"},
         "<info> [bmsentineld:Sentinel] Autorestart is disabled, not restarting Brindlemesh\n"},
        {{"--bundle-path", ""},
         "<error> [bmsentineld:Sentinel] App bundle path was invalid: Optional(\"\")\n"},
        {{"--user", ""}, "<error> [bmsentineld:Sentinel] User name was invalid: Optional(\"\")\n"},
    };
    startDaemon();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Child& app = startApp(bundle_, c.args);
        ASSERT_TRUE(waitFor([&] {
            return app.output().find("sentinel: configured") != std::string::npos;
        })) << app.output();
        app.kill(SIGKILL);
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
    const std::string peer = std::string(BM_TEST_RAWPEER_BUNDLE) + "/Contents/MacOS/RawPeer";
    for (const char* mode :
         {"random", "huge-length", "truncated", "zero-length", "not-a-message"}) {
        SCOPED_TRACE(mode);
        Child raw({peer, socketPath().string(), mode}, env_, dir_ / (std::string("raw-") + mode));
        EXPECT_EQ(raw.wait(), 0) << raw.output();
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

}  // namespace
