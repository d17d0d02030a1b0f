#pragma once

#include <new>
#include <utility>

namespace platform::concurrency {

// Holds a process-wide object that is built on first use and never destroyed. Pool threads may
// still be finishing work while static destruction runs (a program that exits without
// shutdown(), a thread that calls exit()); an object that is never destroyed cannot be pulled
// away under them. Use it as a function-local static:
//     static NeverDestroyed<Logger> logger("subsystem", "category");
//     return *logger;
template <class T>
class NeverDestroyed {
  public:
    template <class... Args>
    explicit NeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;
    // Trivial on purpose: the object inside stays alive until the process is gone.
    ~NeverDestroyed() = default;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
    T& operator*() { return get(); }
    const T& operator*() const { return get(); }
    T* operator->() { return &get(); }
    const T* operator->() const { return &get(); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace platform::concurrency
