// The bridge and the credential fetcher against a real bm-netext process.

#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <nlohmann/json.hpp>

#include "backendlink/LocalAPICredentials.h"
#include "backendlink/XPCBridge.h"
#include "backendlink/XPCBridgeError.h"
#include "backendlink/XPCCredentialsFetcher.h"
#include "backendlink/testing/FakeNetworkExtension.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/Coroutines.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace backendlinktest;
using bmtest::runOnPool;
using netexttest::basicAuthorization;
using netexttest::httpRequest;
using netexttest::NetextProcess;
using platform::oslog::LogCapture;
using platform::oslog::OSLogType;

// As the share extension configures it.
constexpr std::uint64_t kFourSeconds = 4'000'000'000;

// Gives each test a fresh folder and an unconnected bridge. The process is a local of the test
// body, so its object is destroyed before the bridge and the folder are.
class BridgeWithNetext : public testing::Test {
  protected:
    std::unique_ptr<NetextProcess> start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--inbox", (dir.path() / "inbox").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<NetextProcess>(args);
    }
    // Call it after connect(), while the bridge has a proxy: the proxy is dereferenced here, and
    // the fetcher stays tied to that one connection. After a reconnect, make a new fetcher.
    XPCCredentialsFetcher fetcher() {
        const auto proxy = bridge->currentNetExtProxy();
        EXPECT_TRUE(proxy);
        return XPCCredentialsFetcher(*proxy, kFourSeconds);
    }

    bmtest::TemporaryDirectory dir{"bm-netext-test"};
    std::shared_ptr<XPCBridge> bridge = XPCBridge::create();
};

TEST_F(BridgeWithNetext, RegistersFetchesCredentialsAndTheLocalAPIChecksTheToken) {
    // Starts capturing before the process and the bridge do anything, so the register line can't
    // be missed and the token search at the end covers the whole exchange.
    LogCapture capture;
    auto netext = start();
    ASSERT_EQ(netext->serviceName(), XPCBridge::netExtServiceName);
    bridge->connect();
    ASSERT_TRUE(waitForXpcLine(capture, "xpc: GUIXPCBridge established - register returned true",
                               OSLogType::info));

    const LocalAPICredentials credentials = runOnPool(fetcher().getCredentials());
    // The port travels as text in the credentials, so the number is turned into text to compare,
    // and the text back into a number for the requests below.
    EXPECT_EQ(credentials.port, std::to_string(netext->port()));
    EXPECT_FALSE(credentials.token.empty());

    const std::uint16_t port = static_cast<std::uint16_t>(std::stoi(credentials.port));
    auto answered = httpRequest(port, "GET", "/localapi/v0/profiles/current",
                                {{"Authorization", basicAuthorization("self", credentials.token)},
                                 {"Brindlemesh-Cap", "150"}});
    EXPECT_EQ(answered.status, 200);
    EXPECT_FALSE(answered.header("Brindlemesh-Version").empty());
    EXPECT_TRUE(nlohmann::json::parse(answered.body).contains("UserProfile"));

    // Both requests differ from the accepted one only in their authorization, so the 401 can't
    // come from the path or the other header.
    auto wrong = httpRequest(port, "GET", "/localapi/v0/profiles/current",
                             {{"Authorization", basicAuthorization("self", "not-the-token")},
                              {"Brindlemesh-Cap", "150"}});
    auto missing =
        httpRequest(port, "GET", "/localapi/v0/profiles/current", {{"Brindlemesh-Cap", "150"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(missing.status, 401);
    EXPECT_TRUE(nlohmann::json::parse(wrong.body)["Error"].is_string());

    // Nothing of ours logged the token either.
    for (const auto& entry : capture.entries()) {
        EXPECT_EQ(entry.message.find(credentials.token), std::string::npos) << entry.message;
    }
}

TEST_F(BridgeWithNetext, NoReplyRaisesNoNetExtHandlerNotBeforeFourSeconds) {
    auto netext = start({"--no-xpc-reply"});
    bridge->connect();
    // Taken before the fetch starts, so the measured time covers the whole wait. The timeout is in
    // nanoseconds: 4'000'000'000 is the 4 seconds checked below.
    const auto begin = std::chrono::steady_clock::now();
    try {
        runOnPool(fetcher().getCredentials());
        ADD_FAILURE() << "credentials without a reply";
    } catch (const XPCBridgeError& e) {
        EXPECT_EQ(e.errorCase(), XPCBridgeError::Case::noNetExtHandler);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(4));
    EXPECT_TRUE(bridge->isConnected());  // a silent extension is not a lost one
}

TEST_F(BridgeWithNetext, AKilledExtensionDropsTheProxyAndTheNextConnectIsNew) {
    auto netext = start();
    bridge->connect();
    const auto before = runOnPool(fetcher().getCredentials());
    const auto firstConnection = bridge->currentNetExtProxy()->connection();

    // SIGKILL can't be caught, so the process has no chance to say goodbye; the bridge has to
    // notice the loss from the connection itself.
    netext->kill(SIGKILL);
    // The loss is noticed in the background. connect() has to wait for it, because on a bridge
    // that still counts as connected it makes no new connection.
    ASSERT_TRUE(
        bmtest::waitFor([&] { return !bridge->currentNetExtProxy() && !bridge->isConnected(); }));

    auto restarted = start();
    bridge->connect();
    ASSERT_TRUE(bridge->currentNetExtProxy());
    EXPECT_NE(bridge->currentNetExtProxy()->connection(), firstConnection);
    const auto after = runOnPool(fetcher().getCredentials());
    EXPECT_EQ(after.port, std::to_string(restarted->port()));
    // A different token shows that the answer comes from the restarted process and not from
    // something remembered.
    EXPECT_NE(after.token, before.token);
}

TEST_F(BridgeWithNetext, ConcurrentFetchesEachGetAReply) {
    auto netext = start();
    bridge->connect();
    // One fetcher serves all the threads by reference. It is declared before the futures, whose
    // destructors wait for their threads, so it outlives every call even if the test stops early.
    const auto f = fetcher();
    std::vector<std::future<LocalAPICredentials>> calls;
    for (int i = 0; i < 8; ++i) {
        calls.push_back(
            std::async(std::launch::async, [&f] { return runOnPool(f.getCredentials()); }));
    }
    // get() rethrows what a fetch threw, so a call left without a reply fails the test here with
    // its timeout error.
    for (auto& call : calls)
        EXPECT_EQ(call.get().port, std::to_string(netext->port()));
}

}  // namespace
