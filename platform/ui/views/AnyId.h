#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace platform::ui {

namespace detail {
struct IdHolderBase {
    virtual ~IdHolderBase() = default;
    virtual const std::type_info& type() const = 0;
    virtual std::size_t hash() const = 0;
    virtual bool equals(const IdHolderBase& other) const = 0;
};
template <class T>
struct IdHolder : IdHolderBase {
    explicit IdHolder(T v) : value(std::move(v)) {}
    const std::type_info& type() const override { return typeid(T); }
    std::size_t hash() const override { return std::hash<T>{}(value); }
    bool equals(const IdHolderBase& other) const override {
        return value == static_cast<const IdHolder&>(other).value;
    }
    T value;
};
}  // namespace detail

template <class T>
concept Hashable = std::equality_comparable<T> && requires(const T& value) {
    { std::hash<T>{}(value) } -> std::convertible_to<std::size_t>;
};

// A type-erased hashable value: the identity of a for-each element, an `.id(_:)`, a task's id,
// the value an onChange watches. Values of different types are never equal.
class AnyId {
  public:
    AnyId() = default;
    template <class T>
    requires(Hashable<std::decay_t<T>> && !std::same_as<std::decay_t<T>, AnyId>) AnyId(T&& value)
        : holder_(std::make_shared<detail::IdHolder<std::decay_t<T>>>(std::forward<T>(value))) {}
    AnyId(const char* text) : AnyId(std::string(text)) {}

    bool empty() const { return !holder_; }
    std::size_t hash() const { return holder_ ? holder_->hash() : 0; }
    template <class T>
    const T* get() const {
        if (!holder_ || holder_->type() != typeid(T)) return nullptr;
        return &static_cast<const detail::IdHolder<T>*>(holder_.get())->value;
    }

    // A template, so that no other type converts to AnyId to be compared (which would make
    // the constructor's own constraint depend on itself).
    template <std::same_as<AnyId> A>
    friend bool operator==(const A& a, const A& b) {
        if (a.holder_.get() == b.holder_.get()) return true;
        if (!a.holder_ || !b.holder_) return false;
        return a.holder_->type() == b.holder_->type() && a.holder_->equals(*b.holder_);
    }

  private:
    std::shared_ptr<const detail::IdHolderBase> holder_;
};

}  // namespace platform::ui

template <>
struct std::hash<platform::ui::AnyId> {
    std::size_t operator()(const platform::ui::AnyId& id) const { return id.hash(); }
};
