#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/oslog/LogCapture.h"
#include "platform/xpc/Connection.h"
#include "platform/xpc/Listener.h"
#include "platform/xpc/ReplyBlock.h"

namespace backendlinktest {

inline constexpr auto kWait = std::chrono::seconds(30);

// Waits until the capture holds a line with that message, type and the category "Xpc".
bool waitForXpcLine(const platform::oslog::LogCapture& capture, const std::string& message,
                    platform::oslog::OSLogType type);

// The network extension's service in this process, under the test binary's own
// BM_XPC_USER_DIR: counts what it receives and replies as the test says.
class FakeNetworkExtension {
  public:
    // What register: answers; nothing: it never answers.
    explicit FakeNetworkExtension(std::optional<bool> registerReply = true);
    // Ends the accepted connections too, as a network extension that goes away would.
    ~FakeNetworkExtension();

    // Every localAPICredentials: call is handed to `handler` (default: answer with the
    // credentials port "1234", token "secret").
    void onCredentials(std::function<void(platform::xpc::ReplyBlock)> handler);
    // Replies are kept for the test to answer: heldReply() waits for the next one.
    void holdCredentials();
    std::optional<platform::xpc::ReplyBlock> heldReply(std::chrono::milliseconds timeout = kWait);

    int acceptedConnections() const;
    int registerCalls() const;

    // Defined in the source file only.
    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<platform::xpc::Listener> listener_;
};

}  // namespace backendlinktest
