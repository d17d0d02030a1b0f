#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/ui/observable/ObservableObject.h"
#include "platform/ui/views/Animation.h"
#include "platform/ui/views/Environment.h"

namespace platform::ui {

namespace detail {

// The graph's end of a node: what state changes tell, and the node's environment. The graph
// clears it when the node goes, so late writes (a task finishing after its view left) do nothing.
struct NodeLink {
    std::function<void(const Transaction&)> invalidate;
    const EnvironmentValues* environment = nullptr;
};

struct SlotBase {
    virtual ~SlotBase() = default;
    virtual const std::type_info& type() const = 0;
    std::weak_ptr<NodeLink> owner;
    void changed() const {
        if (const auto link = owner.lock(); link && link->invalidate) link->invalidate(currentTransaction());
    }
};

template <class T>
struct Slot : SlotBase {
    explicit Slot(T initial) : value(std::move(initial)) {}
    const std::type_info& type() const override { return typeid(Slot<T>); }
    T value;
};

// While the graph copies a view value into its node, the copies of State and StateObject
// members take their storage from here, in declaration order; ObservedObject members report
// their objects. So a view's state lives with its identity, not with the value its parent made.
class Adoption {
  public:
    Adoption(std::vector<std::shared_ptr<SlotBase>>& slots, std::weak_ptr<NodeLink> owner)
        : slots_(slots), owner_(std::move(owner)) {}

    static Adoption* current();
    // Sets `adoption` as current for the life of the scope.
    class Scope {
      public:
        explicit Scope(Adoption* adoption);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        Adoption* previous_;
    };

    template <class T, class Make>
    std::shared_ptr<Slot<T>> adopt(Make&& makeInitial) {
        const std::size_t index = next_++;
        if (index < slots_.size() && slots_[index] && slots_[index]->type() == typeid(Slot<T>))
            return std::static_pointer_cast<Slot<T>>(slots_[index]);
        auto slot = std::make_shared<Slot<T>>(std::forward<Make>(makeInitial)());
        slot->owner = owner_;
        if (index < slots_.size())
            slots_[index] = slot;
        else
            slots_.push_back(slot);
        return slot;
    }
    void observe(std::shared_ptr<ObservableObject> object) { observed_.push_back(std::move(object)); }
    const std::vector<std::shared_ptr<ObservableObject>>& observed() const { return observed_; }
    const std::weak_ptr<NodeLink>& owner() const { return owner_; }
    // Slots past the last one adopted belong to members the view no longer has.
    void dropUnused() {
        if (slots_.size() > next_) slots_.resize(next_);
    }

  private:
    std::vector<std::shared_ptr<SlotBase>>& slots_;
    std::weak_ptr<NodeLink> owner_;
    std::size_t next_ = 0;
    std::vector<std::shared_ptr<ObservableObject>> observed_;
};

}  // namespace detail

// A two-way reference to a value kept elsewhere ($state, a field of a model).
template <class T>
class Binding {
  public:
    Binding(std::function<T()> get, std::function<void(T)> set)
        : impl_(std::make_shared<Impl>(Impl{std::move(get), std::move(set)})) {}
    static Binding constant(T value) {
        return Binding([value] { return value; }, [](T) {});
    }

    T get() const { return impl_->get(); }
    T operator*() const { return get(); }
    void set(T value) const { impl_->set(std::move(value)); }
    const Binding& operator=(T value) const {
        set(std::move(value));
        return *this;
    }
    // Writes through this binding animate.
    Binding animation(std::optional<Animation> animation = Animation::defaultAnimation()) const {
        auto impl = impl_;
        return Binding([impl] { return impl->get(); },
                       [impl, animation](T value) { withAnimation(animation, [&] { impl->set(std::move(value)); }); });
    }

  private:
    struct Impl {
        std::function<T()> get;
        std::function<void(T)> set;
    };
    std::shared_ptr<Impl> impl_;
};

// @State: a view's own value, kept by the view's identity in the graph. Declare it as a member
// with its initial value; read with get() or *, write with set() or = (also from a const body
// or an action); binding() is `$name`. A write re-renders the view (once per main-actor turn).
template <class T>
class State {
  public:
    State() requires std::default_initializable<T> : slot_(std::make_shared<detail::Slot<T>>(T{})) {}
    State(T initial) : slot_(std::make_shared<detail::Slot<T>>(std::move(initial))) {}
    State(const State& other) : slot_(adoptFrom(other)) {}
    State(State&& other) noexcept = default;
    State& operator=(const State& other) {
        slot_ = other.slot_;
        return *this;
    }
    State& operator=(State&&) noexcept = default;

    const T& get() const { return slot_->value; }
    const T& operator*() const { return slot_->value; }
    const T* operator->() const { return &slot_->value; }
    operator const T&() const { return slot_->value; }

    void set(T value) const {
        if constexpr (std::equality_comparable<T>) {
            if (slot_->value == value) return;
        }
        slot_->value = std::move(value);
        slot_->changed();
    }
    const State& operator=(T value) const {
        set(std::move(value));
        return *this;
    }
    Binding<T> binding() const {
        auto slot = slot_;
        return Binding<T>([slot] { return slot->value; },
                          [slot](T value) { State::write(*slot, std::move(value)); });
    }

  private:
    static void write(detail::Slot<T>& slot, T value) {
        if constexpr (std::equality_comparable<T>) {
            if (slot.value == value) return;
        }
        slot.value = std::move(value);
        slot.changed();
    }
    static std::shared_ptr<detail::Slot<T>> adoptFrom(const State& other) {
        if (auto* adoption = detail::Adoption::current())
            return adoption->adopt<T>([&] { return other.slot_->value; });
        return other.slot_;
    }
    std::shared_ptr<detail::Slot<T>> slot_;
};

// @ObservedObject: an object made elsewhere; every objectWillChange of it re-renders this view
// (and only the views that observe it).
template <class T>
class ObservedObject {
  public:
    ObservedObject(std::shared_ptr<T> object) : object_(std::move(object)) {}
    ObservedObject(const ObservedObject& other) : object_(other.object_) {
        if (auto* adoption = detail::Adoption::current(); adoption && object_) adoption->observe(object_);
    }
    ObservedObject(ObservedObject&&) noexcept = default;
    ObservedObject& operator=(const ObservedObject&) = default;
    ObservedObject& operator=(ObservedObject&&) noexcept = default;

    T& operator*() const { return *object_; }
    T* operator->() const { return object_.get(); }
    const std::shared_ptr<T>& get() const { return object_; }
    // The same object; what it holds is the graph's concern (its changes re-render the view).
    friend bool operator==(const ObservedObject& a, const ObservedObject& b) { return a.object_ == b.object_; }

  private:
    std::shared_ptr<T> object_;
};

// @StateObject: an object the view makes once per identity (with `make`) and observes.
template <class T>
class StateObject {
  public:
    explicit StateObject(std::function<std::shared_ptr<T>()> make) : make_(std::move(make)) {}
    StateObject(const StateObject& other) : make_(other.make_) {
        if (auto* adoption = detail::Adoption::current()) {
            slot_ = adoption->adopt<std::shared_ptr<T>>([&] { return make_(); });
            if (slot_->value) adoption->observe(slot_->value);
        } else {
            slot_ = other.slot_;
        }
    }
    StateObject(StateObject&&) noexcept = default;
    StateObject& operator=(const StateObject&) = default;
    StateObject& operator=(StateObject&&) noexcept = default;

    T& operator*() const { return *object(); }
    T* operator->() const { return object().get(); }
    const std::shared_ptr<T>& object() const {
        if (!slot_) slot_ = std::make_shared<detail::Slot<std::shared_ptr<T>>>(make_());
        return slot_->value;
    }

  private:
    std::function<std::shared_ptr<T>()> make_;
    mutable std::shared_ptr<detail::Slot<std::shared_ptr<T>>> slot_;
};

// @Environment(\.key): reads a value of the view's environment, as of its last evaluation.
//   Environment<ColorScheme> colorScheme{&EnvironmentValues::colorScheme};
template <class T>
class Environment {
  public:
    explicit Environment(T EnvironmentValues::*member) : member_(member) {}
    Environment(const Environment& other) : member_(other.member_), link_(other.link_) {
        if (auto* adoption = detail::Adoption::current()) link_ = adoption->owner();
    }
    Environment& operator=(const Environment&) = default;

    // Reads the same key; the values are the graph's to compare (a change evaluates the view).
    friend bool operator==(const Environment& a, const Environment& b) { return a.member_ == b.member_; }

    T get() const {
        if (const auto link = link_.lock(); link && link->environment) return link->environment->*member_;
        return EnvironmentValues{}.*member_;
    }
    T operator*() const { return get(); }

  private:
    T EnvironmentValues::*member_;
    std::weak_ptr<detail::NodeLink> link_;
};

}  // namespace platform::ui
