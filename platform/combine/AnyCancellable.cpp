#include "platform/combine/AnyCancellable.h"

namespace platform::combine {

// Built in place: a State copied from a temporary would run the cancellation when the temporary
// goes.
AnyCancellable::AnyCancellable(std::function<void()> cancel) : state_(std::make_shared<State>()) {
    state_->cancel = std::move(cancel);
}

void AnyCancellable::cancel() const {
    if (state_) state_->run();
}

void AnyCancellable::State::run() {
    auto body = std::move(cancel);
    cancel = nullptr;
    if (body) body();
}

AnyCancellable::State::~State() {
    run();
}

}  // namespace platform::combine

std::size_t std::hash<platform::combine::AnyCancellable>::operator()(
    const platform::combine::AnyCancellable& c) const {
    return std::hash<const void*>{}(c.identity());
}
