#pragma once

#include <mutex>
#include <utility>

namespace platform::concurrency {

// A small lock for small records (settings boxes and the like): hold it only for a few
// reads or writes, never across a suspension or a call out. Meets the Lockable requirements.
class UnfairLock {
  public:
    void lock();
    void unlock();
    bool try_lock();

    // Runs `f` with the lock held and returns its result.
    template <class F>
    decltype(auto) withLock(F&& f) {
        std::lock_guard<UnfairLock> guard(*this);
        return std::forward<F>(f)();
    }

  private:
    std::mutex mutex_;
};

}  // namespace platform::concurrency
