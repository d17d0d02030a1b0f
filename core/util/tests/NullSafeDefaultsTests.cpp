/*
 * Walks one key of a suite through set, null, set to an empty string and absent, reading it back
 * after each step to show that both kinds of nothing remove a value. The steps share one suite and
 * depend on their order, since each removal needs the value stored just before it.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/util/NullSafeDefaults.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::defaults::UserDefaults;
using platform::foundation::PlistValue;

TEST(NullSafeDefaults, NullAndAbsentRemoveValuesStore) {
    bmtest::TemporaryDirectory folder;
    ::setenv("BM_PREFERENCES_DIR", folder.path().c_str(), 1);
    auto defaults = UserDefaults::withSuiteName("example.nullsafe");
    ASSERT_TRUE(defaults);

    setNullSafe(*defaults, PlistValue(std::string("value")), "key");
    // ASSERT rather than EXPECT, because the next line dereferences the object and must not run
    // without one.
    ASSERT_TRUE(defaults->object("key"));
    EXPECT_EQ(*defaults->object("key")->string(), "value");

    setNullSafe(*defaults, NSNull{}, "key");
    EXPECT_FALSE(defaults->object("key"));

    // An empty string is a value, not a null.
    setNullSafe(*defaults, PlistValue(std::string()), "key");
    ASSERT_TRUE(defaults->object("key"));
    EXPECT_EQ(*defaults->object("key")->string(), "");

    setNullSafe(*defaults, std::nullopt, "key");
    EXPECT_FALSE(defaults->object("key"));

    // Removing what is not there is harmless, and other keys stay.
    setNullSafe(*defaults, PlistValue(std::int64_t{3}), "other");
    setNullSafe(*defaults, NSNull{}, "missing");
    EXPECT_EQ(defaults->object("other")->int64(), 3);
    ::unsetenv("BM_PREFERENCES_DIR");
}

}  // namespace
