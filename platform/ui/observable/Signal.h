#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::ui {

namespace detail {
// What a connection shares with its signal's entry. A slot's own state and function follow it
// in the same block (SlotState below), so that an emit reads one block per slot.
struct ConnectionState {
    bool connected = true;
};
}  // namespace detail

// A handle on one slot of a Signal. Copies refer to the same slot; disconnecting through any of
// them, or after the signal is gone, is harmless.
class Connection {
  public:
    Connection() = default;

    void disconnect() {
        if (const auto state = state_.lock()) state->connected = false;
    }
    bool connected() const {
        const auto state = state_.lock();
        return state && state->connected;
    }

  private:
    template <typename...>
    friend class Signal;
    explicit Connection(std::weak_ptr<detail::ConnectionState> state) : state_(std::move(state)) {}

    std::weak_ptr<detail::ConnectionState> state_;
};

// Disconnects its slot when it goes out of scope, so an observer cannot outlive its subscription.
class ScopedConnection {
  public:
    ScopedConnection() = default;
    ScopedConnection(Connection connection) : connection_(std::move(connection)) {}
    ~ScopedConnection() { connection_.disconnect(); }
    ScopedConnection(ScopedConnection&& other) noexcept
        : connection_(std::exchange(other.connection_, Connection())) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            connection_.disconnect();
            connection_ = std::exchange(other.connection_, Connection());
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

    void disconnect() { connection_.disconnect(); }
    bool connected() const { return connection_.connected(); }
    // Gives up the scope: the slot stays connected.
    Connection release() { return std::exchange(connection_, Connection()); }

  private:
    Connection connection_;
};

// A list of slots called in connection order by emit(). Used on one thread (the main actor for
// observable objects). During an emit a slot may connect or disconnect slots, or destroy the
// signal itself: slots connected meanwhile are first called by the next emit, slots disconnected
// meanwhile are not called any more.
template <typename... Args>
class Signal {
  public:
    using Slot = std::function<void(Args...)>;

    Signal() = default;
    ~Signal() {
        if (destroyed_) *destroyed_ = true;
        disconnectAll();
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard("keep the connection to disconnect, or use a ScopedConnection")]] Connection
    connect(Slot slot) {
        if (emitting_ == 0) prune();
        auto state = std::make_shared<SlotState>(std::move(slot));
        entries_.push_back(state);
        return Connection(std::shared_ptr<detail::ConnectionState>(state, state.get()));
    }

    void emit(Args... args) {
        if (emitting_ == 0) prune();
        // The list is walked in place (every Published write emits, a copy per emit was most of
        // its cost): while emitting, slots are only appended or flagged, never erased, and the
        // walk stops at the size it started with. A slot may destroy the signal: the flag on
        // this frame says so. The slot being called is held, as it may be disconnected (and,
        // with the signal, freed) by its own call.
        bool destroyed = false;
        bool* const outer = destroyed_;
        destroyed_ = &destroyed;
        ++emitting_;
        const std::size_t count = entries_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!entries_[i]->connected) continue;
            const std::shared_ptr<SlotState> slot = entries_[i];
            slot->slot(args...);
            if (destroyed) break;
        }
        if (destroyed) {
            if (outer) *outer = true;
            return;
        }
        --emitting_;
        destroyed_ = outer;
    }

    std::size_t slotCount() const {
        std::size_t count = 0;
        for (const Entry& entry : entries_)
            count += entry->connected ? 1 : 0;
        return count;
    }

    void disconnectAll() {
        for (const Entry& entry : entries_)
            entry->connected = false;
        if (emitting_ == 0) entries_.clear();
    }

  private:
    struct SlotState : detail::ConnectionState {
        explicit SlotState(Slot s) : slot(std::move(s)) {}
        Slot slot;
    };
    using Entry = std::shared_ptr<SlotState>;

    void prune() {
        std::erase_if(entries_, [](const Entry& entry) { return !entry->connected; });
    }

    std::vector<Entry> entries_;
    int emitting_ = 0;            // emits under way (slots may emit again)
    bool* destroyed_ = nullptr;   // the innermost emit's flag, set by the destructor
};

}  // namespace platform::ui
