/*
 * Hands sent values to registered callbacks, synchronously and on the sending thread. Each subject
 * shares ownership of a Subscribers list: sink() adds a callback to it and send() calls those
 * present. The AnyCancellable that sink() returns must be kept, because losing its last copy ends
 * the subscription.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/combine/AnyCancellable.h"

namespace platform::combine {

namespace detail {

// Subscribers by number, so a cancellation removes exactly its own.
template <class... Output>
class Subscribers {
  public:
    AnyCancellable add(std::function<void(const Output&...)> receive) {
        std::lock_guard lock(mutex_);
        // Numbers only go up, so a late cancellation cannot hit a newer subscriber, and the map's
        // order is the order of subscribing.
        const auto id = next_++;
        receivers_.emplace(id, std::move(receive));
        std::weak_ptr<Subscribers> weak = self_;
        // The weak pointer lets a handle outlive its subject; cancelling then does nothing.
        return AnyCancellable([weak, id] {
            if (auto self = weak.lock()) self->remove(id);
        });
    }
    void send(const Output&... values) {
        // The callbacks run on a copy with the mutex released, so they may subscribe or cancel
        // without deadlock. Such changes count from the next send().
        std::map<std::size_t, std::function<void(const Output&...)>> receivers;
        {
            std::lock_guard lock(mutex_);
            receivers = receivers_;
        }
        for (const auto& [id, receive] : receivers)
            receive(values...);
    }
    void remove(std::size_t id) {
        std::lock_guard lock(mutex_);
        receivers_.erase(id);
    }
    static std::shared_ptr<Subscribers> make() {
        auto out = std::shared_ptr<Subscribers>(new Subscribers());
        // The list needs a pointer to itself for add(), but a weak one, since a shared one would
        // keep it alive forever.
        out->self_ = out;
        return out;
    }

  private:
    Subscribers() = default;
    std::mutex mutex_;
    std::size_t next_ = 0;
    std::map<std::size_t, std::function<void(const Output&...)>> receivers_;
    std::weak_ptr<Subscribers> self_;
};

}  // namespace detail

// A subject that never fails and hands each sent value to its current subscribers.
template <class Output>
class PassthroughSubject {
  public:
    void send(const Output& value) { subscribers_->send(value); }
    AnyCancellable sink(std::function<void(const Output&)> receive) {
        return subscribers_->add(std::move(receive));
    }

  private:
    std::shared_ptr<detail::Subscribers<Output>> subscribers_ =
        detail::Subscribers<Output>::make();
};

// A subject of no value: only the fact that something happened.
template <>
class PassthroughSubject<void> {
  public:
    void send() { subscribers_->send(); }
    AnyCancellable sink(std::function<void()> receive) {
        return subscribers_->add(std::move(receive));
    }

  private:
    std::shared_ptr<detail::Subscribers<>> subscribers_ = detail::Subscribers<>::make();
};

// A subject that never fails and keeps its latest value; a new subscriber gets it at once.
template <class Output>
class CurrentValueSubject {
  public:
    explicit CurrentValueSubject(Output value) : value_(std::move(value)) {}

    Output value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void send(const Output& value) {
        {
            std::lock_guard lock(mutex_);
            value_ = value;
        }
        // Sent after the lock is released, so a callback may call value() or send() itself.
        subscribers_->send(value);
    }
    AnyCancellable sink(std::function<void(const Output&)> receive) {
        receive(this->value());
        return subscribers_->add(std::move(receive));
    }

  private:
    mutable std::mutex mutex_;
    Output value_;
    std::shared_ptr<detail::Subscribers<Output>> subscribers_ =
        detail::Subscribers<Output>::make();
};

}  // namespace platform::combine
