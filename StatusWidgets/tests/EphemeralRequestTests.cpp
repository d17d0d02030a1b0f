#include <gtest/gtest.h>

#include "StatusWidgets/EphemeralRequest.h"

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
    EXPECT_EQ(R::decodeList(R::encodeList(all)), all);
    EXPECT_NE(R::setConnected(true), R::setUsingExitNode(true));
    EXPECT_NE(R::setConnected(true), R::setConnected(false));
}

TEST(EphemeralRequestTests, DecodingAcceptsOtherKeysButExactlyOneCase) {
    EXPECT_EQ(R::decodeList(R"([{"other":1,"setConnected":{"_0":true}}])"),
              std::vector<R>{R::setConnected(true)});
    EXPECT_EQ(R::decodeList(R"([{"setConnected":{"_0":false,"_1":7}}])"),
              std::vector<R>{R::setConnected(false)});

    const struct {
        const char* json;
        const char* description;
        std::vector<std::string> path;
    } failures[] = {
        {R"([{"setConnected":{"_0":true},"setUsingExitNode":{"_0":true}}])",
         "Invalid number of keys found, expected one.",
         {"Index 0"}},
        {R"([{"setConnected":{"_0":true}},{}])",
         "Invalid number of keys found, expected one.",
         {"Index 1"}},
        {R"([{"other":1}])", "Invalid number of keys found, expected one.", {"Index 0"}},
        {R"([{"setConnected":{}}])",
         "No value associated with key \"_0\".",
         {"Index 0", "setConnected", "_0"}},
        {R"([{"setConnected":{"_0":"yes"}}])",
         "Expected to decode Bool but found something else.",
         {"Index 0", "setConnected", "_0"}},
        {R"([1,2,3])",
         "Expected to decode Dictionary<String, Any> but found something else instead.",
         {"Index 0"}},
        {R"({"setConnected":{"_0":true}})",
         "Expected to decode Array<Any> but found something else instead.",
         {}},
        {"[", "The given data was not valid JSON.", {}},
    };
    for (const auto& f : failures) {
        try {
            R::decodeList(f.json);
            ADD_FAILURE() << "decoded " << f.json;
        } catch (const R::DecodingError& error) {
            EXPECT_EQ(error.debugDescription(), f.description) << f.json;
            EXPECT_EQ(error.codingPath(), f.path) << f.json;
        }
    }
}

}  // namespace
