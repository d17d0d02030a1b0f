#pragma once

#include <functional>
#include <memory>

namespace platform::combine {

// A subscription's handle: cancel() runs its cancellation once; destroying the last copy
// cancels too. Copies share one cancellation.
class AnyCancellable {
  public:
    AnyCancellable() = default;
    explicit AnyCancellable(std::function<void()> cancel);

    void cancel() const;
    // The shared cancellation, for hashing in sets.
    const void* identity() const { return state_.get(); }

    friend bool operator==(const AnyCancellable& a, const AnyCancellable& b) {
        return a.state_ == b.state_;
    }

  private:
    struct State {
        State() = default;
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        std::function<void()> cancel;
        ~State();
        void run();
    };
    std::shared_ptr<State> state_;
};

}  // namespace platform::combine

template <>
struct std::hash<platform::combine::AnyCancellable> {
    std::size_t operator()(const platform::combine::AnyCancellable& c) const;
};
