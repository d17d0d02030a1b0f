#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bus/MessageReader.h"
#include "platform/concurrency/Actor.h"
#include "platform/foundation/url/URL.h"
#include "platform/oslog/LogCapture.h"
#include "tests/support/Coroutines.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::net::URLError;
using platform::net::URLSession;
using Data = MessageReader::Data;

// What the handlers saw, from whichever thread they ran on.
struct Received {
    std::mutex mutex;
    std::vector<std::string> blocks;
    std::vector<URLError::Code> errors;

    std::vector<std::string> snapshotBlocks() {
        std::lock_guard lock(mutex);
        return blocks;
    }
    std::size_t errorCount() {
        std::lock_guard lock(mutex);
        return errors.size();
    }
};

Data bytes(std::string_view text) {
    return Data(text.begin(), text.end());
}

// A reader with a session and a task to name in the callbacks; nothing goes on the network.
class MessageReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reader = MessageReader::create();
        session.emplace(reader);
        task.emplace(session->dataTask(platform::net::URLRequest(
            *platform::foundation::URL::fromString("http://127.0.0.1:9/localapi/v0/watch-nwk-bus"))));
    }
    void TearDown() override {
        if (session) session->invalidateAndCancel();  // some tests let go of it themselves
    }

    void onActor(std::function<void()> work) {
        bmtest::runOnPool([](std::shared_ptr<MessageReader> r,
                             std::function<void()> w) -> boost::asio::awaitable<void> {
            co_await platform::concurrency::hopTo(r->actor());
            w();
        }(reader, std::move(work)));
    }
    void installHandler() {
        onActor([this] {
            reader->addHandler(model::UUID(), [this](const Data& block) {
                std::lock_guard lock(received.mutex);
                received.blocks.emplace_back(block.begin(), block.end());
            });
            reader->setErrorHandler([this](const URLError& error) {
                std::lock_guard lock(received.mutex);
                received.errors.push_back(error.code());
            });
        });
    }
    void chunk(std::string_view text) { reader->didReceiveData(*session, *task, bytes(text)); }
    // Every chunk sent so far has been processed once this returns: the actor runs in order.
    void settle() {
        onActor([] {});
    }

    Received received;
    std::shared_ptr<MessageReader> reader;
    std::optional<URLSession> session;
    std::optional<platform::net::URLSessionTask> task;
};

TEST_F(MessageReaderTest, DeliversOnlyWhenTheBufferEndsInALineFeed) {
    installHandler();
    chunk("a");
    chunk("b\n");
    settle();
    EXPECT_EQ(received.snapshotBlocks(), (std::vector<std::string>{"ab\n"}));

    // An inner line feed delivers nothing; the block goes whole once a chunk ends the line.
    chunk("x\ny");
    settle();
    EXPECT_EQ(received.snapshotBlocks().size(), 1u);
    chunk("\n");
    settle();
    EXPECT_EQ(received.snapshotBlocks(), (std::vector<std::string>{"ab\n", "x\ny\n"}));

    // An empty line is a block of its own; several lines in one chunk are one block.
    chunk("\n");
    chunk("{\"a\":1}\n{\"b\":2}\n");
    settle();
    EXPECT_EQ(received.snapshotBlocks(),
              (std::vector<std::string>{"ab\n", "x\ny\n", "\n", "{\"a\":1}\n{\"b\":2}\n"}));
    onActor([this] { EXPECT_TRUE(reader->buffer().empty()); });
}

TEST_F(MessageReaderTest, ChunksWithoutAHandlerAreLoggedAndLost) {
    platform::oslog::LogCapture capture;
    chunk("lost");
    settle();
    const auto lines = capture.withMessage("No message handler for incoming data");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "Nwkbus");
    EXPECT_EQ(lines[0].type, platform::oslog::OSLogType::error);

    installHandler();
    chunk("kept\n");
    settle();
    EXPECT_EQ(received.snapshotBlocks(), (std::vector<std::string>{"kept\n"}));
}

TEST_F(MessageReaderTest, ASecondHandlerReplacesTheFirst) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    const model::UUID firstID;
    onActor([&] {
        reader->addHandler(firstID, [&](const Data& b) { first.emplace_back(b.begin(), b.end()); });
    });
    chunk("one\n");
    onActor([&] {
        reader->addHandler(model::UUID(),
                           [&](const Data& b) { second.emplace_back(b.begin(), b.end()); });
        // Removing a handler that is no longer active leaves the active one in place.
        reader->removeHandler(firstID);
        EXPECT_EQ(reader->handlers().size(), 1u);
    });
    chunk("two\n");
    settle();
    EXPECT_EQ(first, (std::vector<std::string>{"one\n"}));
    EXPECT_EQ(second, (std::vector<std::string>{"two\n"}));
}

TEST_F(MessageReaderTest, CancellationIsSilentOtherErrorsReachTheHandler) {
    installHandler();
    reader->didCompleteWithError(*session, *task, std::nullopt);
    reader->didCompleteWithError(*session, *task, URLError(URLError::Code::cancelled));
    reader->didCompleteWithError(*session, *task, URLError(URLError::Code::timedOut));
    ASSERT_TRUE(bmtest::waitFor([&] { return received.errorCount() >= 1; }));
    settle();
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.errors, (std::vector<URLError::Code>{URLError::Code::timedOut}));
}

TEST_F(MessageReaderTest, AReleasedReaderEndsTheWork) {
    // The session holds its delegate until it is invalidated; after that nothing else may.
    std::weak_ptr<MessageReader> weak = reader;
    session->invalidateAndCancel();
    session.reset();
    task.reset();
    reader.reset();
    // Nothing else keeps it once its session let go of it.
    EXPECT_TRUE(bmtest::waitFor([&] { return weak.expired(); }));
}

}  // namespace
