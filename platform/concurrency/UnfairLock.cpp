/*
 * Forwards to one std::mutex, so a thread must not lock it again while holding it.
 */
#include "platform/concurrency/UnfairLock.h"

namespace platform::concurrency {

void UnfairLock::lock() {
    mutex_.lock();
}

void UnfairLock::unlock() {
    mutex_.unlock();
}

bool UnfairLock::try_lock() {
    return mutex_.try_lock();
}

}  // namespace platform::concurrency
