/*
 * Checks the health warnings, the drive share, the empty message and the waiting file: what they
 * accept as JSON, what they write, and how they compare. Warnings are identified by their code
 * alone, but are sorted by another rule, so equality and order are tested apart. Shares get a new
 * identity whenever one is decoded. Where == sees too little of a record, the tests look at single
 * fields or at the encoded JSON.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/Coding.h"
#include "core/model/WaitingFile.h"
#include "core/model/drive/Share.h"
#include "core/model/empty/Message.h"
#include "core/model/health/State.h"
#include "core/model/tests/ModelTestSupport.h"

namespace {

using Kind = model::DecodingError::Kind;
using health::Severity;
using health::UnhealthyState;
using model::testing::failsWith;
using model::testing::parse;

UnhealthyState warning(const std::string& code, Severity severity, const std::string& title = "t") {
    return UnhealthyState(code, severity, title, "text");
}

TEST(UnhealthyState, IdentityIsTheWarnableCode) {
    // Severity, title and text all differ between the two, yet ==, the hash and id() agree because
    // they look at the code.
    const auto a = warning("dns", Severity::low, "A");
    const auto b = UnhealthyState("dns", Severity::high, "B", "other text");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<UnhealthyState>{}(a), std::hash<UnhealthyState>{}(b));
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, warning("dns2", Severity::low));
    EXPECT_NE(a.id(), warning("dns2", Severity::low).id());
}

TEST(UnhealthyState, OrdersBySeverityTextWithSessionExpiryLast) {
    // Severity is compared as text, so "high" comes before "low" and "low" before "medium", giving
    // b, a, c. The session-expiry warning goes last even though its severity is high.
    std::vector<UnhealthyState> warnings{
        warning("a", Severity::low), warning("control-health.session-expiry.soon", Severity::high),
        warning("b", Severity::high), warning("c", Severity::medium)};
    std::sort(warnings.begin(), warnings.end());
    std::vector<std::string> codes;
    for (const auto& w : warnings)
        codes.push_back(w.WarnableCode());
    EXPECT_EQ(codes,
              (std::vector<std::string>{"b", "a", "c", "control-health.session-expiry.soon"}));

    // Codes that begin with the session-expiry prefix tie with each other whatever their severity,
    // so neither is less. The suffix "-x" shows that a prefix is enough and no exact match is
    // needed.
    const auto expiry1 = warning("control-health.session-expiry", Severity::high);
    const auto expiry2 = warning("control-health.session-expiry-x", Severity::low);
    EXPECT_FALSE(expiry1 < expiry2);
    EXPECT_FALSE(expiry2 < expiry1);
    // The same text in the middle of a code does not count. This warning is ordered as an ordinary
    // medium one: after high and low, and before session expiry.
    const auto contains = warning("x.control-health.session-expiry", Severity::medium);
    EXPECT_TRUE(warning("h", Severity::high) < contains);
    EXPECT_TRUE(contains < expiry1);
    EXPECT_TRUE(contains > warning("l", Severity::low));
    EXPECT_TRUE(contains >= contains);
    EXPECT_TRUE(contains <= contains);
}

TEST(Severity, OwnOrderAndTextCoding) {
    // The enum's own order is low, medium, high, which is not the alphabetical order used for
    // sorting warnings. Replacing one with the other would change how warnings are listed.
    EXPECT_LT(Severity::low, Severity::medium);
    EXPECT_LT(Severity::medium, Severity::high);
    EXPECT_GE(Severity::high, Severity::high);
    EXPECT_EQ(health::severityFromRawValue("medium"), Severity::medium);
    // Raw values are matched with their case, so a capital letter gives no severity.
    EXPECT_FALSE(health::severityFromRawValue("High").has_value());
    EXPECT_EQ(std::hash<Severity>{}(Severity::low), std::hash<Severity>{}(Severity::low));
    EXPECT_NE(std::hash<Severity>{}(Severity::low), std::hash<Severity>{}(Severity::high));
}

TEST(HealthState, DecodingEdgeCases) {
    const std::string good = R"({"WarnableCode":"w","Severity":"high","Title":"T","Text":"x"})";
    struct Case {
        std::string severity;
        bool decodes;
        Kind kind;
    };
    // Text that names no severity is dataCorrupted, a number is a typeMismatch and null is
    // valueNotFound. The kind in the decoding case is never read.
    for (const auto& c :
         {Case{"\"high\"", true, {}}, Case{"\"High\"", false, Kind::dataCorrupted},
          Case{"\"urgent\"", false, Kind::dataCorrupted}, Case{"3", false, Kind::typeMismatch},
          Case{"null", false, Kind::valueNotFound}}) {
        auto json = parse(good);
        json["Severity"] = parse(c.severity);
        // The warning is placed inside a State so that the reported path has to include the map
        // key: Warnings.w.Severity.
        const std::string text = R"({"Warnings":{"w":)" + model::serialize(json) + "}}";
        if (c.decodes) {
            EXPECT_NO_THROW((void)model::decodeDocument<health::State>(text));
        } else {
            EXPECT_TRUE(failsWith<health::State>(text, c.kind, "Warnings.w.Severity"))
                << c.severity;
        }
    }
    // A null warning keeps its key with an empty value and is written back as null, which differs
    // from a State without any Warnings member.
    const auto nullEntry = model::decodeDocument<health::State>(R"({"Warnings":{"w":null}})");
    ASSERT_TRUE(nullEntry.Warnings().has_value());
    ASSERT_EQ(nullEntry.Warnings()->size(), 1u);
    EXPECT_FALSE(nullEntry.Warnings()->at("w").has_value());
    EXPECT_EQ(model::encodeDocument(nullEntry), R"({"Warnings":{"w":null}})");
    const auto none = model::decodeDocument<health::State>("{}");
    EXPECT_FALSE(none.Warnings().has_value());
    EXPECT_NE(nullEntry, none);
}

TEST(UnhealthyState, RoundTripsEveryField) {
    const UnhealthyState full(
        "update-available", Severity::medium, "Update", "A new version", "2024-01-01T00:00:00Z",
        std::map<std::string, std::string>{{"v", "1.2"}}, std::vector<std::string>{"network"},
        false, health::PrimaryAction("Update", "https://example.com/update"));
    const health::State state(health::State::Warnings_t{{"update-available", full}});
    health::State decoded;
    const auto json = model::testing::roundTrip(state, &decoded);
    EXPECT_EQ(json["Warnings"]["update-available"]["PrimaryAction"],
              parse(R"({"Label":"Update","URL":"https://example.com/update"})"));
    EXPECT_EQ(decoded, state);
    // Warnings compare by code, so equality with the original says nothing about the other fields.
    // Title and PrimaryAction are therefore checked directly.
    const auto& back = *decoded.Warnings()->at("update-available");
    EXPECT_EQ(back.Title(), "Update");
    EXPECT_EQ(back.PrimaryAction(), full.PrimaryAction());
    EXPECT_NE(health::PrimaryAction("a", "u"), health::PrimaryAction("a", "v"));
}

TEST(EmptyMessage, AcceptsAnythingAndWritesAnEmptyObject) {
    // The content is never looked at, so scalars and arrays decode as well as objects, and nothing
    // of them survives encoding.
    for (const char* text : {"{}", R"({"a":[1,2]})", "5", "\"text\"", "[]", "false"}) {
        EXPECT_NO_THROW((void)model::decodeDocument<empty::Message>(text)) << text;
    }
    EXPECT_EQ(model::encodeDocument(empty::Message{}), "{}");
}

TEST(DriveShare, EveryShareIsNewAndCodesThreeMembers) {
    // accessDenied and uuid are not coded members: the values given here are ignored, so
    // accessDenied stays false and each decode makes its own uuid.
    const std::string text =
        R"({"name":"docs","path":"/home/u/docs","bookmarkData":"Ym9vaw==","accessDenied":true,"uuid":"x"})";
    const auto a = model::decodeDocument<drive::Share>(text);
    const auto b = model::decodeDocument<drive::Share>(text);
    EXPECT_FALSE(a.accessDenied);
    EXPECT_FALSE(b.accessDenied);
    EXPECT_NE(a.uuid(), b.uuid());
    // Both shares come from the same text, but identity follows the uuid, so they differ in == and
    // in hash.
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<drive::Share>{}(a), std::hash<drive::Share>{}(b));
    EXPECT_EQ(a, a);
    EXPECT_EQ(a.id(), a.uuid());
    // Copying keeps the uuid, so a copy equals its source, whereas decoding the text again would
    // not.
    const auto copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(std::hash<drive::Share>{}(copy), std::hash<drive::Share>{}(a));

    const auto json = model::encode(a);
    EXPECT_EQ(json, parse(R"({"name":"docs","path":"/home/u/docs","bookmarkData":"Ym9vaw=="})"));
    EXPECT_TRUE(
        failsWith<drive::Share>(R"({"name":"n","path":"p"})", Kind::keyNotFound, "bookmarkData"));
    EXPECT_TRUE(failsWith<drive::Share>(R"({"name":"n","path":1,"bookmarkData":"b"})",
                                        Kind::typeMismatch, "path"));

    drive::Share made("n", "p", "b", true);
    EXPECT_TRUE(made.accessDenied);
    EXPECT_EQ(made.uuid().uuidString().size(), 36u);
    // A uuid is written in groups of 8, 4, 4, 4 and 12 digits with hyphens between them. Index 14
    // is the first digit of the third group and holds the version, 4 for random ones.
    EXPECT_EQ(made.uuid().uuidString()[14], '4');
    made.name = "renamed";
    EXPECT_EQ(model::encode(made)["name"], "renamed");
}

TEST(WaitingFileCoding, TwoRequiredMembers) {
    const auto file = model::decodeDocument<WaitingFile>(R"({"Name":"a.txt","Size":12})");
    EXPECT_EQ(file.Name, "a.txt");
    EXPECT_EQ(file.Size, 12);
    EXPECT_EQ(model::encodeDocument(file), R"({"Name":"a.txt","Size":12})");
    // Neither member has a default, and a size in quotes is not converted to a number.
    EXPECT_TRUE(failsWith<WaitingFile>(R"({"Name":"a.txt"})", Kind::keyNotFound, "Size"));
    EXPECT_TRUE(failsWith<WaitingFile>(R"({"Name":"a.txt","Size":"12"})", Kind::typeMismatch, "Size"));
}

}  // namespace
