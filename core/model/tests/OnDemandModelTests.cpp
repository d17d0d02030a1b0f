/*
 * Pins the JSON form of the on-demand configuration and of its two rule enumerations. A sample
 * document is decoded, checked field by field and encoded back to the same text, while altered
 * documents must either decode or fail with a stated error kind and key path. The later tests
 * cover equality, lookup by raw value and hashing. The tests share nothing but constants, so they
 * can run in any order.
 */
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/model/Coding.h"
#include "core/model/ondemand/OnDemandModel.h"
#include "core/model/tests/ModelTestSupport.h"

namespace {

using Kind = model::DecodingError::Kind;
using OnDemandModel::CellularOrEthernetRule;
using OnDemandModel::Configuration;
using OnDemandModel::WiFiRule;
using model::testing::failsWith;

// Serves as input and as expected output, so it has to stay compact, with no spaces and with the
// keys in the order the encoder writes them. The two literals join into one string.
constexpr const char* sample =
    R"({"isOnDemandEnabled":true,"isBMDotNetMatchingEnabled":false,"wifiRule":"onlyOnSSIDs",)"
    R"("ethernetRule":"never","ssidsList":["home-example","office.test"]})";

TEST(OnDemandConfiguration, DecodesAndEncodesTheFiveKeysInOrder) {
    const auto configuration = model::decodeDocument<Configuration>(sample);
    EXPECT_TRUE(configuration.isOnDemandEnabled);
    EXPECT_FALSE(configuration.isBMDotNetMatchingEnabled);
    EXPECT_EQ(configuration.wifiRule, WiFiRule::onlyOnSSIDs);
    EXPECT_EQ(configuration.ethernetRule, CellularOrEthernetRule::never);
    EXPECT_EQ(configuration.ssidsList, (std::vector<std::string>{"home-example", "office.test"}));
    // Member order and texts are fixed: the encoding is the document itself.
    EXPECT_EQ(model::encodeDocument(configuration), sample);
}

TEST(OnDemandConfiguration, UnknownKeysAreIgnoredAndAnEmptyListDecodes) {
    const auto configuration = model::decodeDocument<Configuration>(
        R"({"extra":1,"isOnDemandEnabled":false,"isBMDotNetMatchingEnabled":true,)"
        R"("wifiRule":"never","ethernetRule":"noRule","ssidsList":[]})");
    EXPECT_TRUE(configuration.ssidsList.empty());
    EXPECT_EQ(configuration.wifiRule, WiFiRule::never);
    // The unknown key is dropped on decoding rather than carried along to the next encoding.
    EXPECT_EQ(model::encode(configuration).dump().find("extra"), std::string::npos);
}

TEST(OnDemandConfiguration, DecodingFailures) {
    struct Case {
        const char* document;
        Kind kind;
        const char* path;
    };
    // Apart from the second row, a row has a single defect, so the expected path can point at
    // nothing else. The second lacks four keys and must report isOnDemandEnabled. In the last row
    // the list is an array as required and its element 1, a number, is at fault, hence the index
    // in the path.
    const Case cases[] = {
        // The first missing key in table order names the failure.
        {R"({"isOnDemandEnabled":true,"isBMDotNetMatchingEnabled":false,"wifiRule":"never",)"
         R"("ethernetRule":"never"})",
         Kind::keyNotFound, "ssidsList"},
        {R"({"ssidsList":[]})", Kind::keyNotFound, "isOnDemandEnabled"},
        // Rule names are case-sensitive.
        {R"({"isOnDemandEnabled":true,"isBMDotNetMatchingEnabled":false,"wifiRule":"OnlyOnSSIDs",)"
         R"("ethernetRule":"never","ssidsList":[]})",
         Kind::dataCorrupted, "wifiRule"},
        {R"({"isOnDemandEnabled":true,"isBMDotNetMatchingEnabled":false,"wifiRule":"never",)"
         R"("ethernetRule":"exceptSSIDs","ssidsList":[]})",
         Kind::dataCorrupted, "ethernetRule"},
        {R"({"isOnDemandEnabled":"yes","isBMDotNetMatchingEnabled":false,"wifiRule":"never",)"
         R"("ethernetRule":"never","ssidsList":[]})",
         Kind::typeMismatch, "isOnDemandEnabled"},
        {R"({"isOnDemandEnabled":true,"isBMDotNetMatchingEnabled":false,"wifiRule":"never",)"
         R"("ethernetRule":"never","ssidsList":["a",2]})",
         Kind::typeMismatch, "ssidsList[1]"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(failsWith<Configuration>(c.document, c.kind, c.path)) << c.document;
    }
}

TEST(OnDemandConfiguration, EqualityIsMemberwiseWithOrderedLists) {
    Configuration a = model::decodeDocument<Configuration>(sample);
    Configuration b = a;
    EXPECT_EQ(a, b);
    // The same two names swapped: a comparison that ignored order would call the lists equal.
    b.ssidsList = {"office.test", "home-example"};
    EXPECT_NE(a, b);
    b = a;
    b.isBMDotNetMatchingEnabled = true;
    EXPECT_NE(a, b);
}

TEST(OnDemandRules, RawValuesCasesAndHashing) {
    std::vector<std::string> names;
    for (const auto rule : OnDemandModel::allWiFiRules)
        names.emplace_back(OnDemandModel::rawValue(rule));
    // Compared as a vector, so the order of allWiFiRules is pinned as well as the texts.
    EXPECT_EQ(names, (std::vector<std::string>{"always", "onlyOnSSIDs", "exceptSSIDs", "never",
                                               "noRule"}));
    EXPECT_EQ(OnDemandModel::id(WiFiRule::exceptSSIDs), "exceptSSIDs");
    EXPECT_EQ(OnDemandModel::wifiRuleFromRawValue("exceptSSIDs"), WiFiRule::exceptSSIDs);
    // An unknown text gives an empty optional, not an exception. Case matters here too, and
    // onlyOnSSIDs is a Wi-Fi rule that the other enumeration does not accept.
    EXPECT_EQ(OnDemandModel::wifiRuleFromRawValue("Never"), std::nullopt);
    EXPECT_EQ(OnDemandModel::cellularOrEthernetRuleFromRawValue("onlyOnSSIDs"), std::nullopt);
    EXPECT_EQ(OnDemandModel::cellularOrEthernetRuleFromRawValue("always"),
              CellularOrEthernetRule::always);

    // A rule on its own is a bare JSON string.
    EXPECT_EQ(model::encodeDocument(WiFiRule::noRule), R"("noRule")");
    EXPECT_EQ(model::decodeDocument<CellularOrEthernetRule>(R"("never")"),
              CellularOrEthernetRule::never);

    std::unordered_set<std::size_t> hashes;
    for (const auto rule : OnDemandModel::allWiFiRules)
        hashes.insert(std::hash<WiFiRule>{}(rule));
    // Two rules with one hash would shrink the set to four. This asks more than std::hash
    // promises, which allows unequal values to collide.
    EXPECT_EQ(hashes.size(), 5u);
    // Same raw value, same hash, whichever enumeration it comes from.
    EXPECT_EQ(std::hash<WiFiRule>{}(WiFiRule::never),
              std::hash<CellularOrEthernetRule>{}(CellularOrEthernetRule::never));
}

}  // namespace
