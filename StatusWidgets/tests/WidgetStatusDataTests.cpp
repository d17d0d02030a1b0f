/*
 * Pins down the JSON form of the status record and the refresh time derived from its pending
 * stamps. Decoding is strict about required Booleans and value types but tolerates unknown keys,
 * key order and null optionals. Encoding is compact, keeps a fixed field order and leaves out
 * optionals that are not set. The tests work on values in memory and share only constants, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "StatusWidgets/WidgetStatusData.h"

namespace {

using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::system_clock;

// The cast truncates to the clock's tick. Inputs such as 1005.5 have an exact binary form, which
// lets the tests compare time points for equality.
system_clock::time_point at(double secondsSince1970) {
    return system_clock::time_point(
        duration_cast<system_clock::duration>(duration<double>(secondsSince1970)));
}

// Written without blanks and in the encoder's field order, because the test compares the encoded
// text with it byte for byte.
constexpr const char* kExample =
    R"({"isConnected":true,"isUsingExitNode":false,"exitNodeLabel":"us-east-01","exitNodeID":"preview-node","isRunningAsExitNode":false,"exitNodeChangeAllowed":true,"connectionChangeAllowed":true})";

TEST(WidgetStatusDataTests, TheDocumentedExampleDecodesAndEncodesBackTheSame) {
    const auto data = WidgetStatusData::decode(std::string_view(kExample));
    // Stops the test here on failure, since the lines below dereference the optional.
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->isConnected);
    EXPECT_EQ(data->exitNodeLabel, "us-east-01");
    EXPECT_EQ(data->exitNodeID, "preview-node");
    // A key that is absent from the text leaves its optional empty instead of failing the decode.
    EXPECT_FALSE(data->crewnetName);
    EXPECT_EQ(data->encode(), kExample);
}

TEST(WidgetStatusDataTests, EveryFieldSurvivesARoundTripInFieldOrder) {
    WidgetStatusData data;
    data.isConnected = true;
    data.isUsingExitNode = true;
    // Mixes multi-byte UTF-8 with quotes that JSON has to escape, so mangling either one breaks
    // the round trip.
    data.exitNodeLabel = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Frankfurt \"1\"";
    data.exitNodeID = "n1";
    data.crewnetName = "crew.example";
    data.isRunningAsExitNode = true;
    data.exitNodeChangeAllowed = false;
    data.connectionChangeAllowed = false;
    data.connectionGovernedByOnDemand = false;
    data.debugForcedConnectionToggleLock = true;
    // The fractions .25 and .5 are exact in binary, so the stamps can be compared for equality
    // after passing through text.
    data.connectionPendingSince = 1000.25;
    data.exitNodePendingSince = 1234567890.5;
    const std::string json = data.encode();
    // A failed decode gives an empty optional, which is unequal to any record, so this also checks
    // that decoding succeeded.
    EXPECT_EQ(WidgetStatusData::decode(json), data);
    const char* order[] = {"isConnected",
                           "isUsingExitNode",
                           "exitNodeLabel",
                           "exitNodeID",
                           "crewnetName",
                           "isRunningAsExitNode",
                           "exitNodeChangeAllowed",
                           "connectionChangeAllowed",
                           "connectionGovernedByOnDemand",
                           "debugForcedConnectionToggleLock",
                           "connectionPendingSince",
                           "exitNodePendingSince"};
    std::size_t last = 0;
    for (const char* key : order) {
        // The search includes the quotes so that a key cannot match inside a longer name. It
        // starts from the beginning each time, so a key written too early gives a smaller position
        // than last and fails.
        const auto pos = json.find(std::string("\"") + key + "\"");
        ASSERT_NE(pos, std::string::npos) << key;
        EXPECT_GE(pos, last) << key;
        last = pos;
    }
    // find returns the first blank, so a space after an earlier comma or colon would be found
    // before the label's.
    EXPECT_EQ(json.find(' '), json.find(" Frankfurt"));  // compact: the only blanks are the label's
}

TEST(WidgetStatusDataTests, DecodingRules) {
    // The rows with a missing key, a null Boolean or a wrong type each spoil one field of an
    // otherwise complete record, so a failure points at that field. Null is accepted for the
    // optional label but not for a Boolean.
    const struct {
        const char* name;
        const char* json;
        bool decodes;
    } cases[] = {
        {"keys in another order, null optionals, unknown keys",
         R"({"connectionChangeAllowed":false,"exitNodeLabel":null,"future":{"x":1},"exitNodeChangeAllowed":true,"isRunningAsExitNode":false,"isUsingExitNode":false,"isConnected":true,"connectionPendingSince":1000})",
         true},
        {"missing isConnected",
         R"({"isUsingExitNode":false,"isRunningAsExitNode":false,"exitNodeChangeAllowed":true,"connectionChangeAllowed":true})",
         false},
        {"missing connectionChangeAllowed",
         R"({"isConnected":true,"isUsingExitNode":false,"isRunningAsExitNode":false,"exitNodeChangeAllowed":true})",
         false},
        {"a Boolean given as a number",
         R"({"isConnected":1,"isUsingExitNode":false,"isRunningAsExitNode":false,"exitNodeChangeAllowed":true,"connectionChangeAllowed":true})",
         false},
        {"a Boolean given as null",
         R"({"isConnected":null,"isUsingExitNode":false,"isRunningAsExitNode":false,"exitNodeChangeAllowed":true,"connectionChangeAllowed":true})",
         false},
        {"a label of the wrong type",
         R"({"isConnected":true,"isUsingExitNode":false,"isRunningAsExitNode":false,"exitNodeChangeAllowed":true,"connectionChangeAllowed":true,"exitNodeLabel":5})",
         false},
        {"a stamp given as text",
         R"({"isConnected":true,"isUsingExitNode":false,"isRunningAsExitNode":false,"exitNodeChangeAllowed":true,"connectionChangeAllowed":true,"exitNodePendingSince":"1000"})",
         false},
        {"an array", "[]", false},
        {"truncated", R"({"isConnected":true,"isUsingExitNode":)", false},
        {"empty", "", false},
        {"invalid UTF-8", "{\"isConnected\":true,\"exitNodeLabel\":\"\xff\"}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WidgetStatusData::decode(std::string_view(c.json)).has_value(), c.decodes)
            << c.name;

    // Reuses the accepted row by index, so that row has to stay first in the table.
    const auto first = WidgetStatusData::decode(std::string_view(cases[0].json));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->exitNodeLabel);
    EXPECT_FALSE(first->connectionChangeAllowed);
    // The stamp is written as the integer 1000 and still reads as a floating-point value.
    EXPECT_EQ(first->connectionPendingSince, 1000.0);
}

TEST(WidgetStatusDataTests, TheFallbackRecord) {
    const WidgetStatusData fallback = WidgetStatusData::fallback();
    EXPECT_FALSE(fallback.isConnected);
    EXPECT_FALSE(fallback.isUsingExitNode);
    EXPECT_FALSE(fallback.isRunningAsExitNode);
    EXPECT_TRUE(fallback.exitNodeChangeAllowed);
    EXPECT_TRUE(fallback.connectionChangeAllowed);
    // The exact text also shows that the fallback sets no optional field, as a set one would
    // appear here.
    EXPECT_EQ(
        fallback.encode(),
        R"({"isConnected":false,"isUsingExitNode":false,"isRunningAsExitNode":false,"exitNodeChangeAllowed":true,"connectionChangeAllowed":true})");
}

// Traces the minimum over whichever stamps are set: none gives no date, 1000 alone gives 1010, an
// earlier 995.5 gives 1005.5, and a later 2000 leaves 1010. These dates are long past, so the
// result is not held back to the current time.
TEST(WidgetStatusDataTests, NextRefreshDateIsTheEarliestStampPlusTenSeconds) {
    WidgetStatusData data;
    EXPECT_FALSE(data.nextRefreshDate());
    data.exitNodePendingSince = 1000.0;
    EXPECT_EQ(data.nextRefreshDate(), at(1010.0));
    data.connectionPendingSince = 995.5;
    EXPECT_EQ(data.nextRefreshDate(), at(1005.5));
    data.connectionPendingSince = 2000.0;
    EXPECT_EQ(data.nextRefreshDate(), at(1010.0));
}

}  // namespace
