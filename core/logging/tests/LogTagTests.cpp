/*
 * Checks the tag texts against a table written out by hand, so that a slip in the order of the
 * enum, allCases or the raw values shows up as a mismatch in some row. Further tests cover texts
 * that must not match and the hash.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "core/logging/LogTag.h"
#include "platform/foundation/text/Capitalized.h"

namespace {

struct TagRow {
    LogTag tag;
    const char* raw;
    const char* category;
};

// Rows follow the enum's declaration order, since they are compared with allCases by index.
// Categories lose their inner capitals: "appLaunch" becomes "Applaunch".
const std::vector<TagRow> kTags = {
    {LogTag::general, "general", "General"},
    {LogTag::appLaunch, "appLaunch", "Applaunch"},
    {LogTag::appUpdates, "appUpdates", "Appupdates"},
    {LogTag::startOnLogin, "startOnLogin", "Startonlogin"},
    {LogTag::onDemand, "onDemand", "Ondemand"},
    {LogTag::crewnetLock, "crewnetLock", "Crewnetlock"},
    {LogTag::intents, "intents", "Intents"},
    {LogTag::appIntents, "appIntents", "Appintents"},
    {LogTag::keyExpiry, "keyExpiry", "Keyexpiry"},
    {LogTag::login, "login", "Login"},
    {LogTag::backendManager, "backendManager", "Backendmanager"},
    {LogTag::restart, "restart", "Restart"},
    {LogTag::crewfs, "crewfs", "Crewfs"},
    {LogTag::skiff, "skiff", "Skiff"},
    {LogTag::statusBarItem, "statusBarItem", "Statusbaritem"},
    {LogTag::xpc, "xpc", "Xpc"},
    {LogTag::userDefaults, "userDefaults", "Userdefaults"},
    {LogTag::logtap, "logtap", "Logtap"},
    {LogTag::test, "test", "Test"},
    {LogTag::exitNode, "exitNode", "Exitnode"},
    {LogTag::sysext, "sysext", "Sysext"},
    {LogTag::nwkBus, "nwkBus", "Nwkbus"},
    {LogTag::widget, "widget", "Widget"},
    {LogTag::sentinel, "sentinel", "Sentinel"},
};

TEST(LogTag, CasesRawValuesAndCategoriesInDeclarationOrder) {
    // Stops on a difference in size, because the loop indexes both lists with one counter.
    ASSERT_EQ(LogTags::allCases.size(), kTags.size());
    for (std::size_t i = 0; i < kTags.size(); ++i) {
        SCOPED_TRACE(kTags[i].raw);
        EXPECT_EQ(LogTags::allCases[i], kTags[i].tag);
        EXPECT_EQ(rawValue(kTags[i].tag), kTags[i].raw);
        // The reverse lookup must lead back to the same tag.
        EXPECT_EQ(logTagFromRawValue(kTags[i].raw), kTags[i].tag);
        EXPECT_EQ(platform::foundation::capitalized(rawValue(kTags[i].tag)), kTags[i].category);
    }
}

TEST(LogTag, CreationFromRawValueIsExactAndCaseSensitive) {
    // Covers wrong case, spaces at either end, the empty text and a category name used in place of
    // a raw value.
    for (const char* raw : {"Skiff", "SKIFF", "skiff ", " skiff", "", "nwkbus", "General"})
        EXPECT_EQ(logTagFromRawValue(raw), std::nullopt) << '"' << raw << '"';
    EXPECT_EQ(logTagFromRawValue("skiff"), LogTag::skiff);
}

TEST(LogTag, HashesByRawValueWithoutCollisionsAmongCases) {
    std::unordered_set<LogTag> set(LogTags::allCases.begin(), LogTags::allCases.end());
    // The set compares tags by enum value, so 24 entries mean that no case is listed twice.
    EXPECT_EQ(set.size(), 24u);
    EXPECT_EQ(std::hash<LogTag>{}(LogTag::xpc), std::hash<std::string_view>{}("xpc"));
}

}  // namespace
