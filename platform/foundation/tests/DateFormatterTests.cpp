/*
 * Exercises the date value and its formatter around one fixed instant, 1700000000 seconds after
 * 1970, which is 22:13:20 UTC on 14 November 2023. Expected strings differ only by zone and
 * pattern, so an offset can be checked by hand. The zone is either set on the formatter or taken
 * from the TZ variable, which belongs to the whole process; the test that changes it does so
 * through a guard that restores it.
 */
#include "platform/foundation/formatters/DateFormatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

using platform::foundation::Date;
using platform::foundation::DateFormatter;

namespace {

constexpr const char* kPattern = "yyyy-MM-dd HH.mm.ss";

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        // Copied at once, since the setenv call below may invalidate the pointer getenv returned.
        // old_ stays empty if TZ was not set.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        // A TZ that was unset is removed again, because an empty TZ does not mean the same as
        // none.
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::optional<std::string> old_;
};

TEST(Date, ConvertsBetweenEpochs) {
    const Date date = Date::fromTimeIntervalSince1970(1700000000);
    // The reference date is the start of 2001 in UTC, so this gives 721692800. Exact comparison
    // works because a double holds whole numbers of this size, and halves, without rounding.
    EXPECT_EQ(date.timeIntervalSinceReferenceDate(), 1700000000.0 - 978307200.0);
    EXPECT_EQ(date.timeIntervalSince1970(), 1700000000.0);
    EXPECT_EQ(Date().timeIntervalSince1970(), 978307200.0);
    EXPECT_EQ(date.addingTimeInterval(1.5).timeIntervalSince(date), 1.5);
    EXPECT_LT(date, date.addingTimeInterval(1));
    // now() reads the same clock as time(), to within a generous margin.
    EXPECT_LT(
        std::fabs(Date::now().timeIntervalSince1970() - static_cast<double>(std::time(nullptr))),
        60.0);
}

TEST(DateFormatter, FormatsInTheGivenTimeZone) {
    const Date date = Date::fromTimeIntervalSince1970(1700000000);
    DateFormatter formatter;
    formatter.setDateFormat(kPattern);
    formatter.setTimeZone("UTC");
    EXPECT_EQ(formatter.string(date), "2023-11-14 22.13.20");
    formatter.setTimeZone("America/Los_Angeles");
    EXPECT_EQ(formatter.timeZone(), "America/Los_Angeles");
    // Los Angeles is eight hours behind UTC in November: 22 - 8 = 14.
    EXPECT_EQ(formatter.string(date), "2023-11-14 14.13.20");
    formatter.setDateFormat("HH:mm:ss.SSS");
    // A quarter of a second is exact in binary, so the milliseconds cannot come out as 249.
    EXPECT_EQ(formatter.string(date.addingTimeInterval(0.25)), "14:13:20.250");
    EXPECT_THROW(formatter.setTimeZone("Mars/Olympus_Mons"), std::invalid_argument);
    // The rejected name leaves the earlier zone in place.
    EXPECT_EQ(formatter.timeZone(), "America/Los_Angeles");
}

TEST(DateFormatter, DefaultTimeZoneFollowsTZ) {
    const Date date = Date::fromTimeIntervalSince1970(1700000000);
    for (const auto& [zone, expected] : {std::pair{"UTC", "2023-11-14 22.13.20"},
                                         std::pair{"America/Los_Angeles", "2023-11-14 14.13.20"},
                                         std::pair{"Asia/Kolkata", "2023-11-15 03.43.20"}}) {
        // Declared before the formatter, so TZ is already set when the formatter is created and is
        // restored only after it is gone. Kolkata is 5:30 ahead, which carries 22:13:20 over to
        // 03:43:20 the next day.
        const ScopedTimeZone tz(zone);
        DateFormatter formatter;
        formatter.setDateFormat(kPattern);
        EXPECT_EQ(formatter.string(date), expected) << zone;
        EXPECT_EQ(formatter.timeZone(), zone);
    }
}

TEST(DateFormatter, CalendarDigitsAndHoursStayWesternWhateverTheLocale) {
    const Date date = Date::fromTimeIntervalSince1970(1700000000);
    // These locales would otherwise bring in other calendars, digits or a 12-hour clock; in the
    // Thai Buddhist calendar, for one, 2023 is 2566.
    for (const char* locale :
         {"en_US", "th_TH", "ar_EG", "fa_IR", "ja_JP@calendar=japanese", "en_US@hours=h12"}) {
        DateFormatter formatter;
        formatter.setLocale(locale);
        formatter.setTimeZone("UTC");
        formatter.setDateFormat(kPattern);
        EXPECT_EQ(formatter.string(date), "2023-11-14 22.13.20") << locale;
    }
}

TEST(DateFormatter, ParsesWhatItFormats) {
    DateFormatter formatter;
    formatter.setDateFormat(kPattern);
    formatter.setTimeZone("America/Los_Angeles");
    const std::optional<Date> parsed = formatter.date("2023-11-14 14.13.20");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->timeIntervalSince1970(), 1700000000.0);
    EXPECT_EQ(formatter.date("2023-11-14"), std::nullopt);
    // The whole string has to fit the pattern: text left over after a complete date fails just as
    // a missing time does.
    EXPECT_EQ(formatter.date("2023-11-14 14.13.20 and more"), std::nullopt);
    EXPECT_EQ(formatter.date("yesterday"), std::nullopt);
}

TEST(DateFormatter, CopiesKeepTheirSettings) {
    DateFormatter formatter;
    formatter.setDateFormat(kPattern);
    formatter.setTimeZone("UTC");
    // Taken before the zone changes below. If the two shared their settings, the copy would print
    // 14.13.20.
    DateFormatter copy = formatter;
    formatter.setTimeZone("America/Los_Angeles");
    EXPECT_EQ(copy.string(Date::fromTimeIntervalSince1970(1700000000)), "2023-11-14 22.13.20");
    EXPECT_EQ(copy.dateFormat(), kPattern);
}

}  // namespace
