#pragma once

#include "platform/ui/observable/ObservableObject.h"
#include "platform/ui/observable/Signal.h"

#include <utility>

namespace platform::ui {

// A published field of an ObservableObject. Every write, also of an equal value, first emits
// the owner's objectWillChange, then this field's own publisher with the new value, and only
// then stores it, so observers that read the field from either signal still see the old value.
// Writes happen on the main actor (asserted in debug builds).
template <typename T>
class Published {
  public:
    template <typename... InitArgs>
    explicit Published(ObservableObject& owner, InitArgs&&... initial)
        : owner_(owner), value_(std::forward<InitArgs>(initial)...) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const T* operator->() const { return &value_; }

    void set(T newValue) {
        ObservableObject::assertMainActor();
        owner_.objectWillChange().emit();
        willSet_.emit(newValue);
        value_ = std::move(newValue);
    }
    Published& operator=(T newValue) {
        set(std::move(newValue));
        return *this;
    }

    // Changes a copy in place and writes it back: one notification for the whole change.
    template <typename Change>
    void modify(Change&& change) {
        T copy = value_;
        std::forward<Change>(change)(copy);
        set(std::move(copy));
    }

    // The field's publisher: the new value of every write, before it is stored.
    Signal<const T&>& publisher() { return willSet_; }

    // Like subscribing to the field's publisher: the current value at once, then every new one.
    [[nodiscard("keep the connection to disconnect, or use a ScopedConnection")]] Connection sink(
        typename Signal<const T&>::Slot slot) {
        slot(value_);
        return willSet_.connect(std::move(slot));
    }

  private:
    ObservableObject& owner_;
    T value_;
    Signal<const T&> willSet_;
};

}  // namespace platform::ui
