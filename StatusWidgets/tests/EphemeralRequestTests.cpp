/*
 * Pins the JSON form of request lists, what their decoder accepts, and the kind, text and path of
 * the error for what it refuses. The last test gives the same kinds of hostile input to the
 * request list and to the status record. The two report refusal differently: decodeList throws a
 * DecodingError, while WidgetStatusData::decode returns nullopt.
 */
#include <gtest/gtest.h>

#include "StatusWidgets/EphemeralRequest.h"
#include "StatusWidgets/WidgetStatusData.h"
#include "core/model/DecodingError.h"
#include "platform/foundation/json/testing/HostileJSON.h"

namespace {

using R = EphemeralRequest;

TEST(EphemeralRequestTests, ListsEncodeInTheirDocumentedForm) {
    EXPECT_EQ(R::encodeList({R::setConnected(true), R::setRunningAsExitNode(false)}),
              R"([{"setConnected":{"_0":true}},{"setRunningAsExitNode":{"_0":false}}])");
    EXPECT_EQ(R::encodeList({R::setUsingExitNode(false)}),
              R"([{"setUsingExitNode":{"_0":false}}])");
    EXPECT_EQ(R::encodeList({}), "[]");
    const std::vector<R> all{R::setConnected(false), R::setUsingExitNode(true),
                             R::setRunningAsExitNode(true)};
    // The round trip takes in each of the three cases, with both flag values among them.
    EXPECT_EQ(R::decodeList(R::encodeList(all)), all);
    EXPECT_NE(R::setConnected(true), R::setUsingExitNode(true));
    EXPECT_NE(R::setConnected(true), R::setConnected(false));
}

TEST(EphemeralRequestTests, DecodingAcceptsOtherKeysButExactlyOneCase) {
    // Only known case names count towards the one that is required, so "other" does no harm here,
    // yet alone it fails in the table below.
    EXPECT_EQ(R::decodeList(R"([{"other":1,"setConnected":{"_0":true}}])"),
              std::vector<R>{R::setConnected(true)});
    // Inside the payload only "_0" is read; the extra "_1" is ignored.
    EXPECT_EQ(R::decodeList(R"([{"setConnected":{"_0":false,"_1":7}}])"),
              std::vector<R>{R::setConnected(false)});

    using Kind = model::DecodingError::Kind;
    // Each row pairs an input with the error it must raise. The path leads to the failing value:
    // "[1]" is the second element, "[0].setConnected._0" the payload of the first, and an empty
    // path the document itself.
    const struct {
        const char* json;
        Kind kind;
        const char* description;
        const char* path;
    } failures[] = {
        {R"([{"setConnected":{"_0":true},"setUsingExitNode":{"_0":true}}])", Kind::typeMismatch,
         "Invalid number of keys found, expected one.", "[0]"},
        {R"([{"setConnected":{"_0":true}},{}])", Kind::typeMismatch,
         "Invalid number of keys found, expected one.", "[1]"},
        {R"([{"other":1}])", Kind::typeMismatch, "Invalid number of keys found, expected one.",
         "[0]"},
        {R"([{"setConnected":{}}])", Kind::keyNotFound,
         "No value associated with key CodingKeys(stringValue: \"_0\", intValue: nil) (\"_0\").",
         "[0].setConnected._0"},
        {R"([{"setConnected":{"_0":"yes"}}])", Kind::typeMismatch,
         "Expected to decode Bool but found a string instead.", "[0].setConnected._0"},
        {R"([{"setConnected":null}])", Kind::valueNotFound,
         "Cannot get keyed decoding container -- found null value instead", "[0].setConnected"},
        {R"([1,2,3])", Kind::typeMismatch,
         "Expected to decode Dictionary<String, Any> but found number instead.", "[0]"},
        {R"({"setConnected":{"_0":true}})", Kind::typeMismatch,
         "Expected to decode Array<Any> but found a dictionary instead.", ""},
        {"[", Kind::dataCorrupted, "The given data was not valid JSON.", ""},
    };
    for (const auto& f : failures) {
        try {
            R::decodeList(f.json);
            // Reached only when decodeList returned instead of throwing; the loop still goes on to
            // the remaining rows.
            ADD_FAILURE() << "decoded " << f.json;
        } catch (const model::DecodingError& error) {
            EXPECT_EQ(error.kind(), f.kind) << f.json;
            EXPECT_EQ(error.debugDescription(), f.description) << f.json;
            EXPECT_EQ(error.pathText(), f.path) << f.json;
        }
    }
    // A case named twice counts once, and its first payload wins.
    EXPECT_EQ(R::decodeList(R"([{"setConnected":{"_0":true},"setConnected":{"_0":false}}])"),
              std::vector<R>{R::setConnected(true)});
}

// The request queue and the status file come from another process: both refuse what the strict
// reader refuses, even inside members they would ignore.
TEST(HostileJSON, RefusedByTheQueueAndTheStatusFile) {
    const std::string request = R"({"setConnected":{"_0":true}})";
    // The unaltered request has to decode first, or the refusals below could come from a bad
    // sample instead of the hostile change.
    ASSERT_EQ(R::decodeList("[" + request + "]").size(), 1u);
    for (const auto& hostile : platform::foundation::testing::hostileVariants(request)) {
        EXPECT_THROW(R::decodeList("[" + hostile.bytes + "]"), model::DecodingError)
            << hostile.name;
    }
    const std::string status = WidgetStatusData{}.encode();
    ASSERT_TRUE(WidgetStatusData::decode(std::string_view(status)));
    for (const auto& hostile : platform::foundation::testing::hostileVariants(status)) {
        EXPECT_FALSE(WidgetStatusData::decode(std::string_view(hostile.bytes))) << hostile.name;
    }
    // The added second "isConnected" holds a string, which would be a type mismatch if it were
    // read. The first key wins, so the record still equals the defaults.
    const auto duplicated = WidgetStatusData::decode(std::string_view(
        platform::foundation::testing::withLaterDuplicate(status, "isConnected", "\"yes\"")));
    ASSERT_TRUE(duplicated);
    EXPECT_EQ(*duplicated, WidgetStatusData{});
}

}  // namespace
