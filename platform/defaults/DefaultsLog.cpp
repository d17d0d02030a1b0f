/*
 * Builds one logger on first use, with the process name of that moment, and returns the same
 * instance on later calls.
 */
#include "platform/defaults/DefaultsLog.h"

#include "platform/concurrency/NeverDestroyed.h"
#include "platform/foundation/bundle/ProcessInfo.h"

namespace platform::defaults {

const oslog::Logger& defaultsLog() {
    static const concurrency::NeverDestroyed<oslog::Logger> logger(
        foundation::ProcessInfo::processInfo().processName(), "UserDefaults");
    return *logger;
}

}  // namespace platform::defaults
