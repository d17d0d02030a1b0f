// The user's own devices, asked of a real bm-netext over the LocalAPI client.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "backendlink/LocalAPIClientImpl.h"
#include "backendlink/LocalAPICredentials.h"
#include "backendlink/LocalAPIError.h"
#include "backendlink/UserDefaultsStorage.h"
#include "share/files/FileLoaderImpl.h"
#include "share/files/FileUtilImpl.h"
#include "share/files/tests/ShareFilesTestSupport.h"
#include "standins/netext/testing/NetextProcess.h"

namespace {

namespace fs = std::filesystem;
using netexttest::NetextProcess;
using platform::oslog::LogCapture;
using platform::oslog::OSLogType;
using sharefilestest::lines;
using sharefilestest::runWithMain;

// Tests which file targets the loader keeps for the signed-in user, against a spawned extension
// process. Each test starts a NetextProcess, builds a client whose credentials come from that
// process's service name, and hands the client to a FileLoaderImpl. The client's unfiltered
// fileTargets() list is the reference for what the loader keeps, how it rewrites owners, and what
// it logs or throws. A test holds the process pointer for as long as it calls through the client.
// Process id plus a counter keeps service names and preference suites distinct within a run and
// between parallel runs.
std::string unique() {
    static std::atomic<int> counter{0};
    return std::to_string(::getpid()) + "." + std::to_string(counter++);
}

// The demo crewnet's signed-in user.
crewcfg::UserProfile ada() {
    crewcfg::UserProfile user;
    // This id is also the one the first test filters by, so the two have to change together.
    user.ID = 1001;
    user.DisplayName = "Ada Example";
    user.LoginName = "ada@example.com";
    return user;
}

class OwnTargets : public testing::Test {
  protected:
    // Called for its side effect: the first call sets BM_TMPDIR and BM_PREFERENCES_DIR, which has
    // to happen before clientFor() opens a preferences suite.
    void SetUp() override { sharefilestest::shareTmp(); }

    std::unique_ptr<NetextProcess> start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--inbox", (dir / "inbox").string(), "--service",
                                      "share.files.test." + unique(), "--exit-with-parent"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<NetextProcess>(args);
    }
    // A client with an empty profile cache of its own, whose credentials reach `netext`.
    std::shared_ptr<LocalAPIClientImpl> clientFor(const NetextProcess& netext) {
        // A new suite name per client means that a profile stored by one client in a test cannot
        // answer for the next one.
        auto client = std::make_shared<LocalAPIClientImpl>(std::make_shared<UserDefaultsStorage>(
            *platform::defaults::UserDefaults::withSuiteName("share.files.test." + unique())));
        const std::string reply = netexttest::credentialsReply(netext.serviceName());
        client->credentialFetcher = std::make_shared<backendlinktest::FixedCredentials>(
            LocalAPICredentials::decode(std::vector<std::uint8_t>(reply.begin(), reply.end())));
        return client;
    }
    static std::vector<std::string> errors(const LogCapture& capture) {
        return lines(capture, "General", OSLogType::error);
    }

    bmtest::TemporaryDirectory dir{"bm-own-targets"};
};

TEST_F(OwnTargets, OnlyTheSignedInUsersDevicesWithThemAsOwner) {
    auto netext = start();
    auto client = clientFor(*netext);
    FileLoaderImpl loader(client, std::make_shared<FileUtilImpl>());
    const auto all = runWithMain(client->fileTargets());
    ASSERT_EQ(all.size(), 9u);

    LogCapture capture;
    const auto own = runWithMain(loader.loadTargets());
    // The reference keeps the order of the full list, so the comparison below checks order as well
    // as selection.
    std::vector<FileTarget> expected;
    for (const auto& target : all) {
        if (target.Node.User == 1001) expected.push_back({target.Node, target.PeerAPIURL, ada()});
    }
    // Without this count, demo data with no devices for the user would let two empty lists compare
    // equal.
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(own, expected);
    EXPECT_TRUE(errors(capture).empty());
}

TEST_F(OwnTargets, InputOrderKeptAndEveryOwnerReplaced) {
    auto netext = start();
    auto client = clientFor(*netext);
    FileLoaderImpl loader(client, std::make_shared<FileUtilImpl>());
    const auto all = runWithMain(client->fileTargets());
    // Guards the fixed indexes 0, 1, 5 and 7 used below.
    ASSERT_EQ(all.size(), 9u);
    // bob-nas, ada-desktop claimed by Bob, the tagged runner, ada-macbook without an owner.
    FileTarget claimed = all[1];
    // The target must still be kept, which shows that its owner field does not decide who owns it.
    claimed.owner = all[7].owner;
    FileTarget bare = all[0];
    bare.owner.reset();
    // Index 1 comes before index 0 here, so a result put back into the order of the full list
    // would fail.
    const std::vector<FileTarget> given{all[7], claimed, all[5], bare};

    const auto own = runWithMain(loader.selfOwnedTargets(given));
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].Node, all[1].Node);
    EXPECT_EQ(own[0].PeerAPIURL, all[1].PeerAPIURL);
    EXPECT_EQ(own[0].owner, ada());
    EXPECT_EQ(own[1].Node, all[0].Node);
    EXPECT_EQ(own[1].owner, ada());
    EXPECT_TRUE(runWithMain(loader.selfOwnedTargets({})).empty());
}

TEST_F(OwnTargets, WithoutAProfileThereAreNoOwnTargets) {
    auto healthy = start();
    // A filled list is needed: with empty input the result would be empty whatever the profile
    // request does.
    const auto all = runWithMain(clientFor(*healthy)->fileTargets());
    healthy.reset();

    auto netext = start({"--fault", "profiles/current=500"});
    FileLoaderImpl loader(clientFor(*netext), std::make_shared<FileUtilImpl>());
    // Both entry points have to turn the failed profile request into an empty list instead of an
    // exception.
    for (const bool viaLoad : {false, true}) {
        LogCapture capture;
        const auto own =
            viaLoad ? runWithMain(loader.loadTargets()) : runWithMain(loader.selfOwnedTargets(all));
        EXPECT_TRUE(own.empty()) << viaLoad;
        const auto logged = errors(capture);
        ASSERT_FALSE(logged.empty());
        // Other error lines may come first, but this one has to be last and appear once.
        EXPECT_EQ(logged.back(), "Failed to fetch self-user");
        EXPECT_EQ(std::count(logged.begin(), logged.end(), "Failed to fetch self-user"), 1);
    }
}

TEST_F(OwnTargets, FileTargetFailuresReachTheCaller) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool withCredentials;
        LocalAPIError::Case error;
        int status;
    };
    const std::vector<Case> cases{
        {"backend answers 500",
         {"--fault", "file-targets=500"},
         true,
         LocalAPIError::Case::localAPIStatusError,
         500},
        {"sharing not enabled",
         {"--fault", "file-targets=403:file sharing not enabled"},
         true,
         LocalAPIError::Case::localAPIStatusError,
         403},
        {"network extension not reachable", {}, false, LocalAPIError::Case::notConnected, 0},
    };
    for (const auto& c : cases) {
        auto netext = start(c.args);
        auto client = clientFor(*netext);
        // The process still runs in this case; only the client's way of finding it is taken away,
        // so no HTTP status exists and 0 is expected.
        if (!c.withCredentials) client->credentialFetcher.reset();
        FileLoaderImpl loader(client, std::make_shared<FileUtilImpl>());
        try {
            runWithMain(loader.loadTargets());
            // Reached only when nothing was thrown; without it a quiet return would pass.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const LocalAPIError& e) {
            EXPECT_EQ(e.errorCase(), c.error) << c.name;
            EXPECT_EQ(e.status(), c.status) << c.name;
        }
    }
}

}  // namespace
