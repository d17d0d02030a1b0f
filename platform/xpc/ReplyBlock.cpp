/*
 * Carries one reply back to the connection an invoke came from. Copies of a block share one State,
 * so a reply through any copy uses up all of them.
 */
#include "platform/xpc/ReplyBlock.h"

#include <atomic>
#include <stdexcept>

#include "platform/xpc/Connection.h"
#include "platform/xpc/detail/Frame.h"
#include "platform/xpc/detail/MessageError.h"

namespace platform::xpc {

struct ReplyBlock::State {
    // Weak, so a block that is kept around does not hold its connection open; once that is gone, a
    // reply is dropped silently.
    std::weak_ptr<Connection> connection;
    std::uint64_t session = 0;
    std::int64_t id = 0;
    std::vector<ArgumentType> types;
    std::atomic<bool> used{false};
};

ReplyBlock ReplyBlock::make(std::weak_ptr<Connection> connection, std::uint64_t session,
                            std::int64_t id, std::vector<ArgumentType> types) {
    auto state = std::make_shared<State>();
    state->connection = std::move(connection);
    state->session = session;
    state->id = id;
    state->types = std::move(types);
    return ReplyBlock(std::move(state));
}

void ReplyBlock::operator()(std::vector<Value> arguments) const {
    if (state_->used.load()) return;
    if (auto mismatch = argumentMismatch(state_->types, arguments)) {
        throw std::invalid_argument("reply does not fit its block: " + *mismatch);
    }
    std::vector<std::uint8_t> frame;
    try {
        frame = encodeFrame(ReplyMessage{state_->id, std::move(arguments)});
    } catch (const MessageError& e) {
        throw std::invalid_argument(std::string("reply cannot be sent: ") + e.what());
    }
    // Claimed only after the checks and encoding, so a call that throws leaves the block usable.
    // If two threads both pass the load above, one exchange returns false and sends, the other
    // returns true and stops.
    if (state_->used.exchange(true)) return;
    if (auto connection = state_->connection.lock()) {
        connection->sendReply(state_->session, std::move(frame));
    }
}

bool ReplyBlock::used() const {
    return state_->used.load();
}

const std::vector<ArgumentType>& ReplyBlock::argumentTypes() const {
    return state_->types;
}

}  // namespace platform::xpc
