// The bridge as a listener's delegate, with peers in processes of their own whose executables
// sit inside bundle-shaped folders.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "backendlink/XPCBridge.h"
#include "backendlink/testing/FakeNetworkExtension.h"
#include "platform/process/Process.h"
#include "platform/xpc/Connection.h"
#include "platform/xpc/Listener.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace backendlinktest;
using platform::oslog::LogCapture;
using platform::oslog::OSLogType;
namespace fs = std::filesystem;

class ListenerSide : public testing::Test {
  protected:
    void SetUp() override {
        netexttest::testXpcDir();
        listener = std::make_unique<platform::xpc::Listener>("test.bridge.listener." +
                                                             std::to_string(::getpid()));
        listener->setDelegate(bridge);
        listener->activate();
    }
    void TearDown() override {
        for (auto& p : peers) {
            if (p->isRunning()) ::kill(p->processIdentifier(), SIGKILL);
            p->waitUntilExit();
        }
        listener->invalidate();
    }

    // A copy of the test peer at `relative` below the temporary folder.
    fs::path peerAt(const std::string& relative) {
        const fs::path path = dir.path() / relative;
        fs::create_directories(path.parent_path());
        fs::copy_file(XPC_TEST_PEER, path, fs::copy_options::overwrite_existing);
        return path;
    }
    // Starts a peer that connects to the listener and holds the connection until killed.
    platform::process::Process& startPeer(const fs::path& executable) {
        peers.push_back(std::make_unique<platform::process::Process>(
            executable, std::vector<std::string>{"hold", listener->socketPath().string()}));
        peers.back()->launch();
        return *peers.back();
    }

    bmtest::TemporaryDirectory dir{"bm-netext-test"};
    std::shared_ptr<XPCBridge> bridge = XPCBridge::create();
    std::unique_ptr<platform::xpc::Listener> listener;
    std::vector<std::unique_ptr<platform::process::Process>> peers;
};

const std::string kGui = "brindlemesh.nwk.indie";
const std::string kShare = "brindlemesh.nwk.indie.share-extension";

TEST_F(ListenerSide, AcceptsTheKnownPeersAndForgetsAnIdentityWhenAnyOfItsConnectionsEnds) {
    LogCapture capture;
    const auto gui = peerAt("Brindlemesh.app/Contents/MacOS/Brindlemesh");
    const auto share =
        peerAt("Brindlemesh.app/Contents/PlugIns/SkiffZoderOrivuvura.appex/Contents/MacOS/Skiff");

    auto& older = startPeer(gui);
    ASSERT_TRUE(bmtest::waitFor([&] { return bridge->connectionForPeer(kGui) != nullptr; }));
    const auto first = bridge->connectionForPeer(kGui);
    EXPECT_EQ(first->processIdentifier(), older.processIdentifier());
    EXPECT_TRUE(first->remoteObjectInterface().has_value());  // the GUI app is talked back to
    EXPECT_EQ(
        capture.withMessage("listener: Accepting incoming xpc connection from " + kGui).size(), 1u);
    EXPECT_EQ(capture.withMessage("listener: handling incoming XPC connection from " + kGui).size(),
              1u);

    // Both fragments in the path: the share extension's is tested first.
    startPeer(share);
    ASSERT_TRUE(bmtest::waitFor([&] { return bridge->connectionForPeer(kShare) != nullptr; }));
    EXPECT_FALSE(bridge->connectionForPeer(kShare)->remoteObjectInterface().has_value());

    startPeer(gui);
    ASSERT_TRUE(bmtest::waitFor([&] {
        auto c = bridge->connectionForPeer(kGui);
        return c && c != first;
    }));
    EXPECT_EQ(bridge->connectedPeers(), (std::vector<std::string>{kGui, kShare}));

    // The older GUI connection ends: the entry goes although a newer one was stored.
    ::kill(older.processIdentifier(), SIGKILL);
    older.waitUntilExit();
    ASSERT_TRUE(waitForXpcLine(capture, "listener: XPC connection from " + kGui + " invalidated",
                               OSLogType::info));
    EXPECT_TRUE(bmtest::waitFor([&] { return bridge->connectionForPeer(kGui) == nullptr; }));
    EXPECT_EQ(bridge->connectedPeers(), (std::vector<std::string>{kShare}));
}

TEST_F(ListenerSide, RefusesAPeerOutsideTheKnownBundles) {
    LogCapture capture;
    const auto stranger = peerAt("bin/stranger");
    auto& peer = startPeer(stranger);
    const std::string pid = std::to_string(peer.processIdentifier());
    ASSERT_TRUE(waitForXpcLine(
        capture, "listener: Rejecting connection attempt from pid " + pid + ": peer not identified",
        OSLogType::error));
    EXPECT_EQ(
        capture.withMessage("listener: unrecognized peer path " + fs::canonical(stranger).string())
            .size(),
        1u);
    // The refused peer's socket is closed, which ends its hold.
    peer.waitUntilExit();
    EXPECT_TRUE(bridge->connectedPeers().empty());
}

}  // namespace
