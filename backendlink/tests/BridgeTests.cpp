/*
 * Checks the bridge and the credentials fetcher against a scripted extension in the same process,
 * then the peer naming, error texts and credentials encoding on their own. The connection tests
 * mostly follow one path: start the fake, connect the bridge, build a fetcher from its current
 * proxy, and run the fetch on a pool while the fake answers, holds or withholds the reply. The
 * fake must exist before connect(), and a fetcher is bound to the proxy it was made from. Changes
 * of state that happen in the background are polled for, not assumed.
 */
#include <gtest/gtest.h>

#include <future>

#include "backendlink/LocalAPICredentials.h"
#include "backendlink/NetworkExtensionXPCInterface.h"
#include "backendlink/XPCBridge.h"
#include "backendlink/XPCBridgeError.h"
#include "backendlink/XPCCredentialsFetcher.h"
#include "backendlink/testing/FakeNetworkExtension.h"
#include "core/model/DecodingError.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/Coroutines.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace backendlinktest;
using bmtest::runOnPool;
using platform::oslog::LogCapture;
using platform::oslog::OSLogType;
using platform::xpc::ReplyBlock;
using platform::xpc::Value;

constexpr std::uint64_t kShortTimeout = 300'000'000;  // 0.3 s
constexpr const char* kRegisteredTrue = "xpc: GUIXPCBridge established - register returned true";
constexpr const char* kRegisteredFalse = "xpc: GUIXPCBridge established - register returned false";

// Copies just the characters, without a terminator. An empty text thus gives an empty data object,
// which is not the same as the nil that a default Value stands for.
Value dataOf(const std::string& text) {
    return Value(Value::Data(text.begin(), text.end()));
}

// Needs a connected bridge, as the proxy is dereferenced. The timeout is in nanoseconds, 4 seconds
// unless given.
XPCCredentialsFetcher fetcherFor(XPCBridge& bridge, std::uint64_t timeout = 4'000'000'000) {
    const auto proxy = bridge.currentNetExtProxy();
    EXPECT_TRUE(proxy.has_value());
    return XPCCredentialsFetcher(*proxy, timeout);
}

TEST(XPCBridge, ConnectTwiceMakesOneConnectionAndSendsOneRegister) {
    LogCapture capture;
    FakeNetworkExtension netext;
    auto bridge = XPCBridge::create();
    bridge->connect();
    bridge->connect();
    ASSERT_TRUE(waitForXpcLine(capture, kRegisteredTrue, OSLogType::info));
    // A round trip after both calls: anything the second connect sent has arrived by then.
    EXPECT_EQ(runOnPool(fetcherFor(*bridge).getCredentials()),
              (LocalAPICredentials{"1234", "secret"}));
    EXPECT_EQ(netext.acceptedConnections(), 1);
    EXPECT_EQ(netext.registerCalls(), 1);
    EXPECT_TRUE(bridge->isConnected());
}

TEST(XPCBridge, RegisterNoIsAnErrorLineAndTheProxyStaysUsable) {
    LogCapture capture;
    FakeNetworkExtension netext(false);
    auto bridge = XPCBridge::create();
    bridge->connect();
    // The same event is logged as an error when the answer is false, so the type is checked along
    // with the text.
    ASSERT_TRUE(waitForXpcLine(capture, kRegisteredFalse, OSLogType::error));
    EXPECT_TRUE(capture.withMessage(kRegisteredTrue).empty());
    EXPECT_TRUE(bridge->isConnected());
    EXPECT_EQ(runOnPool(fetcherFor(*bridge).getCredentials()).port, "1234");
}

TEST(XPCBridge, WhenTheExtensionGoesAwayTheProxyIsDroppedAndConnectStartsAgain) {
    // Held by pointer so that the test can end the extension midway: its destructor invalidates
    // the listener and the accepted connections.
    auto netext = std::make_unique<FakeNetworkExtension>();
    auto bridge = XPCBridge::create();
    bridge->connect();
    const auto first = bridge->currentNetExtProxy();
    ASSERT_TRUE(first);
    // Besides checking the token, this round trip proves that the fake has accepted the
    // connection, so the reset below has one to end.
    EXPECT_EQ(runOnPool(fetcherFor(*bridge).getCredentials()).token, "secret");
    netext.reset();
    ASSERT_TRUE(
        bmtest::waitFor([&] { return !bridge->currentNetExtProxy() && !bridge->isConnected(); }));

    // Takes the same service name, which is why the first fake has to be gone by now. Its counters
    // start from zero, so one accepted connection below means just the reconnect.
    FakeNetworkExtension again;
    // Other values than the default, so the port tells which of the two fakes answered.
    again.onCredentials([](ReplyBlock reply) {
        reply({Value(LocalAPICredentials{"5678", "other"}.encode())});
    });
    bridge->connect();
    auto second = bridge->currentNetExtProxy();
    ASSERT_TRUE(second);
    EXPECT_NE(second->connection(), first->connection());
    EXPECT_EQ(runOnPool(fetcherFor(*bridge).getCredentials()).port, "5678");
    EXPECT_EQ(again.acceptedConnections(), 1);
}

TEST(XPCBridge, HandlersDoNothingOnceTheBridgeIsGone) {
    auto netext = std::make_unique<FakeNetworkExtension>();
    std::weak_ptr<XPCBridge> weak;
    {
        auto bridge = XPCBridge::create();
        bridge->connect();
        // Waits until the register call has arrived, so that the bridge is released with a live,
        // accepted connection and not one still being set up.
        ASSERT_TRUE(bmtest::waitFor([&] { return netext->registerCalls() == 1; }));
        weak = bridge;
    }
    // The connection's handlers held the bridge weakly: it is gone, and the connection ending
    // now runs them against nothing.
    EXPECT_TRUE(weak.expired());
    netext.reset();
}

TEST(XPCCredentialsFetcher, DecodesStringPortAndTokenAndRefusesOtherShapes) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;  // nothing: a nil data object
        std::optional<model::DecodingError::Kind> error;
        std::string path;
    };
    using K = model::DecodingError::Kind;
    // Each row gives a reply, the expected kind of error and the path to the offending key. The
    // path is empty where the document as a whole is at fault, as with the array. A number for the
    // port is refused, not converted, while an unknown key such as "extra" is ignored.
    const std::vector<Case> cases = {
        {"strings", R"({"port":"41112","token":"t0k","extra":1})", std::nullopt, ""},
        {"port as number", R"({"port":41112,"token":"t0k"})", K::typeMismatch, "port"},
        {"token missing", R"({"port":"1"})", K::keyNotFound, "token"},
        {"port null", R"({"port":null,"token":"t"})", K::valueNotFound, "port"},
        {"array", R"(["1","t"])", K::typeMismatch, ""},
        {"not JSON", "port=1", K::dataCorrupted, ""},
        {"empty data", "", K::dataCorrupted, ""},
        {"nil data", std::nullopt, K::dataCorrupted, ""},
    };
    FakeNetworkExtension netext;
    auto bridge = XPCBridge::create();
    bridge->connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is copied into the handler, which stays in the fake after this round of the
        // loop. A row without a text answers with nil, and a row with "" answers with empty data.
        netext.onCredentials(
            [reply = c.reply](ReplyBlock block) { block({reply ? dataOf(*reply) : Value()}); });
        try {
            auto credentials = runOnPool(fetcherFor(*bridge).getCredentials());
            // Reached only when decoding succeeded, so a row that expects an error fails here.
            EXPECT_FALSE(c.error);
            EXPECT_EQ(credentials, (LocalAPICredentials{"41112", "t0k"}));
        } catch (const model::DecodingError& e) {
            // Stops the test if a row that should succeed threw, before the missing expected kind
            // is dereferenced.
            ASSERT_TRUE(c.error) << e.what();
            EXPECT_EQ(e.kind(), *c.error);
            EXPECT_EQ(e.pathText(), c.path);
            // The reply's values never reach the error text.
            EXPECT_EQ(std::string(e.what()).find("t0k"), std::string::npos);
        }
    }
}

TEST(XPCCredentialsFetcher, NoReplyEndsWithNoNetExtHandlerAndALateReplyIsDropped) {
    FakeNetworkExtension netext;
    // The reply is kept, not discarded, so that this very call can be answered after it has timed
    // out.
    netext.holdCredentials();
    auto bridge = XPCBridge::create();
    bridge->connect();
    const auto fetcher = fetcherFor(*bridge, kShortTimeout);
    const auto begin = std::chrono::steady_clock::now();
    try {
        runOnPool(fetcher.getCredentials());
        ADD_FAILURE() << "resolved without a reply";
    } catch (const XPCBridgeError& e) {
        EXPECT_EQ(e.errorCase(), XPCBridgeError::Case::noNetExtHandler);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::nanoseconds(kShortTimeout));

    // The reply comes after all: nothing happens to the finished call, and the connection
    // still serves the next one.
    auto late = netext.heldReply();
    ASSERT_TRUE(late);
    (*late)({Value(LocalAPICredentials{"1", "late"}.encode())});
    // Runs on another thread because the fetch blocks until it is answered, and this thread has to
    // give the answer.
    auto next = std::async(std::launch::async, [&] { return runOnPool(fetcher.getCredentials()); });
    auto held = netext.heldReply();
    ASSERT_TRUE(held);
    (*held)({Value(LocalAPICredentials{"2", "fresh"}.encode())});
    // Getting "fresh" and not "late" shows that the stale answer wasn't handed to the following
    // call.
    EXPECT_EQ(next.get(), (LocalAPICredentials{"2", "fresh"}));
}

TEST(XPCCredentialsFetcher, ConcurrentCallsGetTheirOwnReplies) {
    FakeNetworkExtension netext;
    netext.holdCredentials();
    auto bridge = XPCBridge::create();
    bridge->connect();
    const auto fetcher = fetcherFor(*bridge);
    auto first =
        std::async(std::launch::async, [&] { return runOnPool(fetcher.getCredentials()); });
    // Waiting for the first call to arrive before starting the second settles which held block
    // belongs to which call.
    auto firstReply = netext.heldReply();
    ASSERT_TRUE(firstReply);
    auto second =
        std::async(std::launch::async, [&] { return runOnPool(fetcher.getCredentials()); });
    auto secondReply = netext.heldReply();
    ASSERT_TRUE(secondReply);
    // Answered in the other order.
    (*secondReply)({Value(LocalAPICredentials{"2", "two"}.encode())});
    // The second call finishes while the first is still waiting, so replies are matched to their
    // calls and not to the order of sending.
    EXPECT_EQ(second.get(), (LocalAPICredentials{"2", "two"}));
    (*firstReply)({Value(LocalAPICredentials{"1", "one"}.encode())});
    EXPECT_EQ(first.get(), (LocalAPICredentials{"1", "one"}));
}

TEST(XPCCredentialsFetcher, AbsentServiceTimesOutAndTheBridgeLetsGo) {
    // There is no fake in this test to do it, so the XPC directory is set up here before any
    // connection is made.
    netexttest::testXpcDir();
    // A proxy of a connection to nowhere: the message fails, the reply never comes.
    auto nowhere = std::make_shared<platform::xpc::Connection>("test.absent.service");
    nowhere->setRemoteObjectInterface(networkExtensionXPCInterface());
    nowhere->resume();
    // The error handler ignores the failure, so nothing but the timeout ends the fetch.
    XPCCredentialsFetcher fetcher(nowhere->remoteObjectProxyWithErrorHandler([](const auto&) {}),
                                  kShortTimeout);
    try {
        runOnPool(fetcher.getCredentials());
        ADD_FAILURE() << "resolved without a service";
    } catch (const XPCBridgeError& e) {
        EXPECT_EQ(e.errorCase(), XPCBridgeError::Case::noNetExtHandler);
    }

    // The bridge drops such a connection and its proxy by itself.
    auto bridge = XPCBridge::create();
    bridge->connect();
    EXPECT_TRUE(
        bmtest::waitFor([&] { return !bridge->isConnected() && !bridge->currentNetExtProxy(); }));
    nowhere->invalidate();
}

TEST(XPCBridge, PeerPathsAreNamedByTheirBundleFragment) {
    struct Case {
        const char* path;
        std::optional<std::string> identity;
    };
    // The second path lies inside both bundles and must be named as the share extension, so that
    // fragment has to win over the app's. Matching depends on case: "brindlemesh.app" is not
    // recognised.
    const std::vector<Case> cases = {
        {"/Applications/Brindlemesh.app/Contents/MacOS/Brindlemesh", "brindlemesh.nwk.indie"},
        {"/Applications/Brindlemesh.app/Contents/PlugIns/SkiffZoderOrivuvura.appex/Contents/"
         "MacOS/SkiffZoderOrivuvura",
         "brindlemesh.nwk.indie.share-extension"},
        {"/tmp/SkiffZoderOrivuvura.appex/x", "brindlemesh.nwk.indie.share-extension"},
        {"/usr/bin/curl", std::nullopt},
        {"/tmp/Brindlemesh.app", std::nullopt},  // the fragment needs its closing slash
        {"/tmp/brindlemesh.app/x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new capture for each path, so the refusal line is counted for this path alone: none
        // for a known peer, exactly one for an unknown one.
        LogCapture capture;
        EXPECT_EQ(XPCBridge::identifyPeerPath(c.path), c.identity);
        const std::string refused = std::string("listener: unrecognized peer path ") + c.path;
        EXPECT_EQ(capture.withMessage(refused).size(), c.identity ? 0u : 1u);
    }
}

TEST(XPCBridgeError, TextsAreThePlatformDefaults) {
    using C = XPCBridgeError::Case;
    // The description is the bare case name, while what() gives the sentence with the case's
    // number, so reordering the cases would change these texts. The apostrophe is U+2019, not the
    // ASCII one.
    EXPECT_EQ(XPCBridgeError(C::noNetExtHandler).description(), "noNetExtHandler");
    EXPECT_STREQ(XPCBridgeError(C::noNetExtHandler).what(),
                 "The operation couldn\u2019t be completed. "
                 "(SkiffZoderOrivuvura.XPCBridgeError error 7.)");
    EXPECT_EQ(XPCBridgeError(C::extensionProxyCreationFailed).localizedDescription(),
              "The operation couldn\u2019t be completed. "
              "(SkiffZoderOrivuvura.XPCBridgeError error 2.)");
    // The domain, code and message of the underlying error show up only in the description. The
    // localized text carries just the case number, 0.
    auto internal = XPCBridgeError::internalError({"NSCocoaErrorDomain", 4099, "invalid"});
    EXPECT_EQ(internal.description(),
              "internalError(xpcError: Error Domain=NSCocoaErrorDomain Code=4099 \"invalid\")");
    EXPECT_EQ(internal.localizedDescription(),
              "The operation couldn\u2019t be completed. "
              "(SkiffZoderOrivuvura.XPCBridgeError error 0.)");
}

TEST(LocalAPICredentials, EncodesPortThenToken) {
    const auto data = LocalAPICredentials{"80", "a\"b"}.encode();
    // Compares the exact bytes: port first, no spaces, and the quote in the token escaped, so a"b
    // is written as a\"b. Decoding must then give the original token back.
    EXPECT_EQ(std::string(data.begin(), data.end()), R"({"port":"80","token":"a\"b"})");
    EXPECT_EQ(LocalAPICredentials::decode(data), (LocalAPICredentials{"80", "a\"b"}));
}

}  // namespace
