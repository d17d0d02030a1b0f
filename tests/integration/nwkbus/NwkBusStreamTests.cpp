#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backendlink/LocalAPICredentials.h"
#include "core/bus/MessageReader.h"
#include "core/model/Coding.h"
#include "core/model/nwk/Notify.h"
#include "platform/foundation/url/URL.h"
#include "standins/netext/Crewnet.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/Coroutines.h"
#include "tests/support/TestSupport.h"

namespace {

using netexttest::NetextProcess;
using platform::net::URLError;
using Data = MessageReader::Data;

// What reached the two handlers and the error handler, in order.
struct Observed {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::vector<URLError::Code> errors;

    template <class Pred>
    bool waitUntil(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, netexttest::kWait, [&] { return pred(*this); });
    }
};

std::string joined(const std::vector<std::string>& blocks) {
    std::string out;
    for (const auto& b : blocks)
        out += b;
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

class NwkBusStreamTest : public ::testing::Test {
  protected:
    // A stand-in whose crewnet streams `script` on watch-nwk-bus.
    void startNetext(const nlohmann::json& script) {
        auto crewnet = Crewnet::demo().toJSON();
        crewnet["nwkBus"] = script;
        bmtest::writeFile(dir / "crewnet.json", crewnet.dump());
        netext = std::make_unique<NetextProcess>(std::vector<std::string>{
            "--exit-with-parent", "--inbox", (dir / "inbox").string(),
            (dir / "crewnet.json").string()});
        const std::string reply = netexttest::credentialsReply(netext->serviceName());
        credentials = LocalAPICredentials::decode(Data(reply.begin(), reply.end()));
    }

    platform::net::URLRequest watchRequest() const {
        auto url = platform::foundation::URL::fromString(
            "http://127.0.0.1:" + credentials.port + "/localapi/v0/watch-nwk-bus");
        platform::net::URLRequest request(*url);
        request.setValue(netexttest::basicAuthorization("self", credentials.token),
                         "Authorization");
        request.setValue(std::string("1"), "Brindlemesh-Cap");
        return request;
    }

    void onActor(std::function<void()> work) {
        bmtest::runOnPool([](std::shared_ptr<MessageReader> r,
                             std::function<void()> w) -> boost::asio::awaitable<void> {
            co_await platform::concurrency::hopTo(r->actor());
            w();
        }(reader, std::move(work)));
    }

    MessageReader::MessageHandler recorder(std::vector<std::string> Observed::*into) {
        return [this, into](const Data& block) {
            {
                std::lock_guard lock(observed.mutex);
                (observed.*into).emplace_back(block.begin(), block.end());
            }
            observed.changed.notify_all();
        };
    }

    void watch() {
        onActor([this] {
            reader->addHandler(model::UUID(), recorder(&Observed::first));
            reader->setErrorHandler([this](const URLError& error) {
                {
                    std::lock_guard lock(observed.mutex);
                    observed.errors.push_back(error.code());
                }
                observed.changed.notify_all();
            });
            reader->watch(watchRequest());
        });
    }

    void TearDown() override {
        if (reader) onActor([this] { reader->stopWatching(); });
    }

    bmtest::TemporaryDirectory dir{"bm-nwkbus"};
    std::unique_ptr<NetextProcess> netext;
    LocalAPICredentials credentials;
    std::shared_ptr<MessageReader> reader = MessageReader::create();
    Observed observed;
};

const nlohmann::json stateRunning = {{"State", 6}};
const nlohmann::json version = {{"Version", "1.2.3-example"}};
const nlohmann::json files = {{"FilesWaiting", nlohmann::json::object()}};

TEST_F(NwkBusStreamTest, LinesSplitAnywhereArriveWhole) {
    // Chunks of 7, 1, 150 and 3 bytes cut the lines mid-way and put several in one chunk; an
    // empty line is a line.
    startNetext({{"events", {version, stateRunning, "\n", files, version}},
                 {"chunkSizes", {7, 1, 150, 3}},
                 {"delayMs", 15},
                 {"end", "close"}});
    watch();
    const std::string expected = model::encodeDocument(model::decodeDocument<nwk::Notify>(
                                     version.dump())) + "\n";
    ASSERT_TRUE(observed.waitUntil([](Observed& o) { return lines(joined(o.first)).size() >= 5; }))
        << netext->standardError() << "received: " << [&] {
               std::lock_guard lock(observed.mutex);
               return joined(observed.first) + " errors: " + std::to_string(observed.errors.size());
           }();
    // The task ends cleanly, without an error.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard lock(observed.mutex);
    EXPECT_TRUE(observed.errors.empty());
    for (const auto& block : observed.first) {
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(block.back(), '\n') << "a block ends mid-line: " << block;
    }
    const auto got = lines(joined(observed.first));
    ASSERT_EQ(got.size(), 5u) << joined(observed.first);
    EXPECT_EQ(got[0] + "\n", expected);
    EXPECT_EQ(model::decodeDocument<nwk::Notify>(got[1]).State, nwk::State::Running);
    EXPECT_EQ(got[2], "");
    EXPECT_TRUE(model::decodeDocument<nwk::Notify>(got[3]).FilesWaiting);
    EXPECT_EQ(got[4] + "\n", expected);
}

TEST_F(NwkBusStreamTest, AStreamEndingMidLineKeepsItsTailUndelivered) {
    const std::size_t lineLength =
        model::encodeDocument(model::decodeDocument<nwk::Notify>(version.dump())).size() + 1;
    startNetext({{"events", {version, "tail"}},
                 {"chunkSizes", {lineLength, 4}},
                 {"delayMs", 300},
                 {"end", "close"}});
    watch();
    // Reads may join the two chunks, so the line may wait with the tail: either way the tail is
    // never handed on, and the buffer ends with it once the stream is over.
    const auto ended = [this] {
        std::string buffered;
        onActor([&] { buffered.assign(reader->buffer().begin(), reader->buffer().end()); });
        return buffered.size() >= 4 && buffered.substr(buffered.size() - 4) == "tail";
    };
    ASSERT_TRUE(bmtest::waitFor(ended)) << netext->standardError();
    std::lock_guard lock(observed.mutex);
    EXPECT_TRUE(observed.errors.empty());
    EXPECT_EQ(joined(observed.first).find("tail"), std::string::npos);
}

TEST_F(NwkBusStreamTest, ATransportErrorMidStreamReachesTheErrorHandlerOnce) {
    startNetext({{"events", {version, stateRunning}},
                 {"chunkSizes", {9}},
                 {"delayMs", 50},
                 {"end", "error"}});
    watch();
    ASSERT_TRUE(observed.waitUntil([](Observed& o) { return !o.errors.empty(); }))
        << netext->standardError();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lock(observed.mutex);
    EXPECT_EQ(observed.errors.size(), 1u);
    EXPECT_EQ(observed.errors[0], URLError::Code::networkConnectionLost);
    // What came before the break was delivered.
    EXPECT_EQ(lines(joined(observed.first)).size(), 2u);
}

TEST_F(NwkBusStreamTest, ASecondHandlerTakesOverTheStream) {
    // Five lines of one length, one line per chunk and well apart, so the switch lands between
    // two of them.
    const std::size_t lineLength =
        model::encodeDocument(model::decodeDocument<nwk::Notify>(version.dump())).size() + 1;
    startNetext({{"events", {version, version, version, version, version}},
                 {"chunkSizes", {lineLength}},
                 {"delayMs", 150},
                 {"end", "hold"}});
    watch();
    ASSERT_TRUE(observed.waitUntil([](Observed& o) { return !o.first.empty(); }))
        << netext->standardError();
    onActor([this] { reader->addHandler(model::UUID(), recorder(&Observed::second)); });
    ASSERT_TRUE(observed.waitUntil([](Observed& o) {
        return lines(joined(o.first)).size() + lines(joined(o.second)).size() >= 5;
    }));
    std::lock_guard lock(observed.mutex);
    EXPECT_FALSE(observed.second.empty());
    EXPECT_LT(lines(joined(observed.first)).size(), 5u);
    // Nothing lost and nothing twice across the switch.
    EXPECT_EQ(lines(joined(observed.first)).size() + lines(joined(observed.second)).size(), 5u);
    EXPECT_TRUE(observed.errors.empty());
}

}  // namespace
