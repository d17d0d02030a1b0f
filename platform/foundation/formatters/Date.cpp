#include "platform/foundation/formatters/Date.h"

#include <time.h>

namespace platform::foundation {

Date Date::now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Subtract in integers first so the fraction keeps its precision.
    const auto whole = static_cast<double>(
        ts.tv_sec - static_cast<time_t>(timeIntervalBetween1970AndReferenceDate));
    return Date(whole + static_cast<double>(ts.tv_nsec) * 1e-9);
}

}  // namespace platform::foundation
