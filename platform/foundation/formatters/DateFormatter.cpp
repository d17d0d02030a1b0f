/*
 * Formats and parses dates through one ICU formatter that is built on first use and kept until a
 * setting changes. The mutex guards the settings and that formatter together: string() and date()
 * hold it from building through use, and each setter drops the formatter under it so that the next
 * use picks up the new value. Dates are converted between seconds from 2001 and ICU's milliseconds
 * from 1970.
 */
#include "platform/foundation/formatters/DateFormatter.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform::foundation {

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kMillisecondsBetween1970AndReferenceDate =
    Date::timeIntervalBetween1970AndReferenceDate * kMillisecondsPerSecond;

// Without an identifier the host's zone is detected afresh. For a name it does not know ICU
// returns its "unknown" zone rather than null, which is what setTimeZone() checks for.
std::unique_ptr<icu::TimeZone> makeTimeZone(const std::optional<std::string>& identifier) {
    if (!identifier) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(*identifier)));
}

}  // namespace

DateFormatter::DateFormatter() : locale_(icu::Locale::getDefault().getName()) {}

// Only the settings are copied. The new object has its own mutex and builds its own ICU formatter
// when first used.
DateFormatter::DateFormatter(const DateFormatter& other)
    : pattern_(other.pattern_), timeZone_(other.timeZone_), locale_(other.locale_) {}

DateFormatter& DateFormatter::operator=(const DateFormatter& other) {
    if (this == &other) return *this;
    // Both mutexes are taken in one step, so a = b and b = a on two threads cannot deadlock. The
    // self-check must come first, as locking one mutex twice is undefined.
    std::scoped_lock lock(mutex_, other.mutex_);
    pattern_ = other.pattern_;
    timeZone_ = other.timeZone_;
    locale_ = other.locale_;
    format_.reset();
    return *this;
}

DateFormatter::~DateFormatter() = default;

// The pattern is not checked here; a bad one makes the next string() or date() throw
// std::invalid_argument from format().
void DateFormatter::setDateFormat(std::string pattern) {
    std::lock_guard lock(mutex_);
    pattern_ = std::move(pattern);
    format_.reset();
}

void DateFormatter::setTimeZone(std::string_view identifier) {
    const std::string id(identifier);
    // The name is checked before anything changes, so a rejected one leaves the previous zone in
    // use.
    const auto zone = makeTimeZone(id);
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        throw std::invalid_argument("unknown time zone \"" + id + "\"");
    }
    std::lock_guard lock(mutex_);
    timeZone_ = id;
    format_.reset();
}

std::string DateFormatter::timeZone() const {
    std::lock_guard lock(mutex_);
    if (timeZone_) return *timeZone_;
    const auto zone = makeTimeZone(std::nullopt);
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

void DateFormatter::setLocale(std::string_view identifier) {
    std::lock_guard lock(mutex_);
    locale_ = std::string(identifier);
    format_.reset();
}

icu::SimpleDateFormat& DateFormatter::format() const {
    if (format_) return *format_;
    icu::Locale locale(locale_.c_str());
    UErrorCode status = U_ZERO_ERROR;
    // Users' calendars and digit systems are the classic source of surprise in machine-read
    // timestamps; pin both.
    locale.setKeywordValue("calendar", "gregorian", status);
    // ICU calls do nothing when handed a failed status, so it is cleared to keep one failed
    // keyword from blocking the next step.
    status = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", status);
    status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern_),
                                                          locale, status);
    if (U_FAILURE(status)) {
        throw std::invalid_argument("bad date format \"" + pattern_ + "\": " + u_errorName(status));
    }
    // The formatter takes ownership of the zone, hence release().
    format->adoptTimeZone(makeTimeZone(timeZone_).release());
    format_ = std::move(format);
    return *format_;
}

std::string DateFormatter::string(Date date) const {
    std::lock_guard lock(mutex_);
    const UDate millis = date.timeIntervalSinceReferenceDate() * kMillisecondsPerSecond +
                         kMillisecondsBetween1970AndReferenceDate;
    icu::UnicodeString text;
    format().format(millis, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
    std::lock_guard lock(mutex_);
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate millis = format().parse(input, position);
    // The whole text must be used up: with "yyyy-MM-dd", "2024-01-02x" stops at index 10 of 11 and
    // gives nullopt.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return Date((millis - kMillisecondsBetween1970AndReferenceDate) / kMillisecondsPerSecond);
}

}  // namespace platform::foundation
