#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/foundation/formatters/Date.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

namespace platform::foundation {

// Formats dates with ICU date patterns ("yyyy-MM-dd HH.mm.ss"). Unless told otherwise it uses
// the current locale (from the environment) and the current time zone (TZ), but always the
// Gregorian calendar and ASCII digits, and a pattern's HH stays 24-hour, as on a typical Mac.
// Safe to share between threads.
class DateFormatter {
  public:
    DateFormatter();
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);
    ~DateFormatter();

    const std::string& dateFormat() const { return pattern_; }
    void setDateFormat(std::string pattern);

    // An Olson identifier ("UTC", "America/Los_Angeles") or a GMT offset ("GMT+02:00");
    // std::invalid_argument for a name ICU does not know.
    void setTimeZone(std::string_view identifier);
    // The identifier in use: the one set, or the current time zone's.
    std::string timeZone() const;

    // A locale identifier such as "en_US_POSIX" or "de_CH".
    void setLocale(std::string_view identifier);
    const std::string& locale() const { return locale_; }

    std::string string(Date date) const;
    // Parses text with the pattern; nullopt when it does not match.
    std::optional<Date> date(std::string_view text) const;

  private:
    icu::SimpleDateFormat& format() const;  // with mutex_ held

    std::string pattern_;
    std::optional<std::string> timeZone_;
    std::string locale_;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<icu::SimpleDateFormat> format_;
};

}  // namespace platform::foundation
