#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace platform::ui {

template <class T>
concept Hashable = std::equality_comparable<T> && requires(const T& value) {
    { std::hash<T>{}(value) } -> std::convertible_to<std::size_t>;
};

namespace detail {

// A value an id keeps on the heap, shared by the id's copies.
struct IdBox {
    std::atomic<std::size_t> references{1};
    std::size_t hash = 0;
    virtual ~IdBox() = default;
};
template <class T>
struct IdBoxOf final : IdBox {
    template <class U>
    explicit IdBoxOf(U&& v) : value(std::forward<U>(v)) {
        hash = std::hash<T>{}(value);
    }
    T value;
};

// Small values that copy as bytes (integers, pointers, enumerations: a list's row ids, most
// tasks' and onChange's values) are kept in the id itself: no allocation, and hashing or
// comparing thousands of them reads nothing else.
template <class T>
inline constexpr bool idInline = sizeof(T) <= sizeof(void*) && alignof(T) <= alignof(void*) &&
                                 std::is_trivially_copyable_v<T>;

union IdStorage {
    alignas(void*) unsigned char bytes[sizeof(void*)];
    IdBox* box;
};

// What an id knows of its value's type.
struct IdType {
    const std::type_info& (*type)();
    std::size_t (*hash)(const IdStorage&);
    bool (*equals)(const IdStorage&, const IdStorage&);
    bool inlined;
};

template <class T>
struct IdTypeOf {
    static const T& value(const IdStorage& s) {
        if constexpr (idInline<T>)
            return *std::launder(reinterpret_cast<const T*>(s.bytes));
        else
            return static_cast<const IdBoxOf<T>*>(s.box)->value;
    }
    static const std::type_info& type() { return typeid(T); }
    static std::size_t hash(const IdStorage& s) {
        if constexpr (idInline<T>)
            return std::hash<T>{}(value(s));
        else
            return s.box->hash;
    }
    static bool equals(const IdStorage& a, const IdStorage& b) { return value(a) == value(b); }
    static constexpr IdType table{&type, &hash, &equals, idInline<T>};
};

}  // namespace detail

// A type-erased hashable value: the identity of a for-each element, an `.id(_:)`, a task's id,
// the value an onChange watches. Values of different types are never equal.
class AnyId {
  public:
    AnyId() = default;
    template <class T>
    requires(Hashable<std::decay_t<T>> && !std::same_as<std::decay_t<T>, AnyId>) AnyId(T&& value) {
        using V = std::decay_t<T>;
        type_ = &detail::IdTypeOf<V>::table;
        if constexpr (detail::idInline<V>)
            ::new (storage_.bytes) V(std::forward<T>(value));
        else
            storage_.box = new detail::IdBoxOf<V>(std::forward<T>(value));
    }
    AnyId(const char* text) : AnyId(std::string(text)) {}

    AnyId(const AnyId& other) : type_(other.type_), storage_(other.storage_) {
        if (type_ && !type_->inlined) storage_.box->references.fetch_add(1, std::memory_order_relaxed);
    }
    AnyId(AnyId&& other) noexcept : type_(std::exchange(other.type_, nullptr)), storage_(other.storage_) {}
    AnyId& operator=(const AnyId& other) {
        if (this != &other) {
            AnyId copy(other);
            swap(copy);
        }
        return *this;
    }
    AnyId& operator=(AnyId&& other) noexcept {
        AnyId taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~AnyId() { release(); }

    bool empty() const { return !type_; }
    std::size_t hash() const { return type_ ? type_->hash(storage_) : 0; }
    template <class T>
    const T* get() const {
        if (!type_ || !sameType(type_, &detail::IdTypeOf<T>::table)) return nullptr;
        return &detail::IdTypeOf<T>::value(storage_);
    }

    // A template, so that no other type converts to AnyId to be compared (which would make
    // the constructor's own constraint depend on itself).
    template <std::same_as<AnyId> A>
    friend bool operator==(const A& a, const A& b) {
        if (!a.type_ || !b.type_) return a.type_ == b.type_;
        if (!a.type_->inlined && a.type_ == b.type_ && a.storage_.box == b.storage_.box) return true;
        return sameType(a.type_, b.type_) && a.type_->equals(a.storage_, b.storage_);
    }

  private:
    // One table per type, unless a shared library has its own copy of it.
    static bool sameType(const detail::IdType* a, const detail::IdType* b) {
        return a == b || a->type() == b->type();
    }
    void swap(AnyId& other) noexcept {
        std::swap(type_, other.type_);
        std::swap(storage_, other.storage_);
    }
    void release() {
        if (type_ && !type_->inlined && storage_.box->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete storage_.box;
        type_ = nullptr;
    }

    const detail::IdType* type_ = nullptr;  // null: empty
    detail::IdStorage storage_{};
};

}  // namespace platform::ui

template <>
struct std::hash<platform::ui::AnyId> {
    std::size_t operator()(const platform::ui::AnyId& id) const { return id.hash(); }
};
