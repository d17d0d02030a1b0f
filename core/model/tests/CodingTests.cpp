/*
 * Checks how JSON text becomes typed values and how it fails. Most cases decode a small document
 * and compare either the value or the kind and path of the DecodingError. An empty path stands for
 * the root, which is where the parser's own refusals are expected, while a wrong member is
 * expected under its name. Further cases cover very large or deeply nested input, equality of
 * AnyJSONValue and the ordering of Unicode text.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/AnyJSONValue.h"
#include "core/model/Coding.h"
#include "core/model/WaitingFile.h"
#include "core/model/crewcfg/Node.h"
#include "core/model/nwk/Notify.h"
#include "core/model/tests/ModelTestSupport.h"
#include "platform/foundation/json/testing/HostileJSON.h"
#include "platform/foundation/text/UnicodeText.h"

namespace {

using model::DecodingError;
using Kind = model::DecodingError::Kind;
using model::testing::failsWith;

struct IntegerCase {
    // A raw JSON token, pasted unquoted into the document; a string case therefore brings its own
    // quotes.
    const char* json;
    std::optional<std::int64_t> expected;  // nullopt: fails
    // Looked at only when expected is unset.
    Kind kind = Kind::dataCorrupted;
};

// What counts is the value, not its spelling: 1.0 and 1e2 pass as 1 and 100. The limits are tested
// exactly and one step beyond, and 18446744073709551616 is 2 to the power 64, too large even for
// an unsigned 64-bit integer. Numbers that don't fit are dataCorrupted, other types are
// typeMismatch, and null is valueNotFound.
TEST(IntegerKinds, Int64AcceptsIntegralNumbersInRange) {
    const IntegerCase cases[] = {
        {"0", 0},
        {"-0", 0},
        {"1.0", 1},
        {"1e2", 100},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"1.5", std::nullopt},
        {"9.3e18", std::nullopt},
        {"\"1\"", std::nullopt, Kind::typeMismatch},
        {"true", std::nullopt, Kind::typeMismatch},
        {"null", std::nullopt, Kind::valueNotFound},
    };
    for (const auto& c : cases) {
        // Name is filled in so that Size is the only member that can fail.
        const std::string document = std::string(R"({"Name":"a","Size":)") + c.json + "}";
        if (c.expected) {
            EXPECT_EQ(model::decodeDocument<WaitingFile>(document).Size, *c.expected) << c.json;
        } else {
            EXPECT_TRUE(failsWith<WaitingFile>(document, c.kind, "Size")) << c.json;
        }
    }
}

// 65535 is the largest 16-bit value, so 65536 and -1 must fail and not wrap round to 0 and 65535.
TEST(IntegerKinds, UInt16TakesZeroTo65535) {
    const IntegerCase cases[] = {
        {"0", 0},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"80.0", 80},
        {"\"80\"", std::nullopt, Kind::typeMismatch},
    };
    for (const auto& c : cases) {
        const std::string document = std::string(R"({"LocalTCPPort":)") + c.json + "}";
        if (c.expected) {
            EXPECT_EQ(model::decodeDocument<nwk::Notify>(document).LocalTCPPort, *c.expected);
        } else {
            EXPECT_TRUE(failsWith<nwk::Notify>(document, c.kind, "LocalTCPPort")) << c.json;
        }
    }
}

TEST(DecodingFailures, NameThePathFromTheRootWithIndexes) {
    const std::string node = R"({"ID":1,"StableID":"s","Name":"n","User":1,"Key":"k",
        "Hostinfo":{},"ComputedName":"c","ComputedNameWithHost":"c"})";
    // Priority is text where a number is wanted. The node also leaves out ComputedNameWithHost,
    // yet the failure expected is the one at Priority.
    const std::string badNode = R"({"ID":1,"StableID":"s","Name":"n","User":1,"Key":"k",
        "Hostinfo":{"Location":{"Priority":"high"}},"ComputedName":"c"})";
    // Indexes count from zero, so the bad node after the good one is [1].
    EXPECT_TRUE(failsWith<std::vector<crewcfg::Node>>(
        "[" + node + "," + badNode + "]", Kind::typeMismatch, "[1].Hostinfo.Location.Priority"));
    EXPECT_TRUE(failsWith<nwk::Notify>(R"({"PeersChanged":[)" + node + R"(,{"ID":2}]})",
                                       Kind::keyNotFound, "PeersChanged[1].StableID"));
    EXPECT_TRUE(
        failsWith<nwk::Notify>(R"({"PeersRemoved":[1,null]})", Kind::valueNotFound, "PeersRemoved[1]"));
    // With the root itself at fault there is no key to name, so the path is empty.
    EXPECT_TRUE(failsWith<WaitingFile>("[]", Kind::typeMismatch, ""));
    EXPECT_TRUE(failsWith<WaitingFile>("null", Kind::valueNotFound, ""));
}

// Compares the whole printed text, so a change of wording or quoting fails here. The printed
// codingPath is empty because it names the object that lacks the key; the key appears separately.
// Paths given to failsWith do end in the missing key, as in PeersChanged[1].StableID.
TEST(DecodingFailures, TheMessageCarriesKindAndPath) {
    try {
        (void)model::decodeDocument<WaitingFile>(R"({"Name":"a"})");
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        // The platform's printed form, which the client's log lines show.
        EXPECT_EQ(std::string(error.what()),
                  "keyNotFound(CodingKeys(stringValue: \"Size\", intValue: nil), "
                  "Swift.DecodingError.Context(codingPath: [], debugDescription: \"No value "
                  "associated with key CodingKeys(stringValue: \\\"Size\\\", intValue: nil) "
                  "(\\\"Size\\\").\", underlyingError: nil))");
        EXPECT_EQ(error.localizedDescription(),
                  "The data couldn\u2019t be read because it is missing.");
    }
}

// The repeated Name also changes type, so a dropped duplicate has to be skipped whole, whatever it
// holds.
TEST(Parser, KeepsTheFirstOfDuplicateMembers) {
    const auto file = model::decodeDocument<WaitingFile>(
        R"({"Name":"first","Size":1,"Name":"second","Name":{"deep":[1,[2]]}})");
    EXPECT_EQ(file.Name, "first");
    // A larger object takes the hashed path of the duplicate check.
    std::string many = "{";
    for (int i = 0; i < 40; ++i)
        many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // Repeats k7 and k39, so 42 members are written and 40 must remain, with their first values.
    many += R"("k7":"again","k39":[1]})";
    const auto json = model::JSONParser::parse(many);
    EXPECT_EQ(json.size(), 40u);
    EXPECT_EQ(json["k7"], 7);
    EXPECT_EQ(json["k39"], 39);
}

// AnyJSONValue takes any well-formed JSON, so a refusal here comes from the syntax and not from a
// type. The texts include a trailing comma, data after the end, a byte that is not UTF-8, a number
// too large for a double and a leading zero.
TEST(Parser, RefusesMalformedDocumentsAtTheRoot) {
    for (const char* text : {"", "{", "{\"Name\":\"a\",}", "[1] 2", "{\"Name\":\"\xff\"}", "nul",
                             "1e400", "{\"a\":01}"}) {
        EXPECT_TRUE(failsWith<AnyJSONValue>(text, Kind::dataCorrupted, "")) << text;
    }
}

// A parser that recursed without a limit would run out of stack here. The array would be the wrong
// type for Notify anyway, so expecting dataCorrupted shows that the depth is refused before types
// are considered.
TEST(HostileInput, AMillionLevelsOfNestingFailCleanly) {
    const std::size_t levels = 1'000'000;
    std::string arrays(levels, '[');
    arrays += std::string(levels, ']');
    EXPECT_TRUE(failsWith<nwk::Notify>(arrays, Kind::dataCorrupted, ""));
    std::string objects;
    for (std::size_t i = 0; i < levels; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(levels, '}');
    EXPECT_TRUE(failsWith<nwk::Notify>(objects, Kind::dataCorrupted, ""));
    // Within the limit, deep values are kept as read.
    std::string deep = "{\"CapMap\":{\"x\":" + std::string(500, '[') + std::string(500, ']') + "}}";
    EXPECT_NO_THROW((void)model::JSONParser::parse(deep));
}

TEST(HostileInput, EveryHostileDocumentIsRefusedAtTheRoot) {
    using platform::foundation::testing::hostileVariants;
    const auto refusesAll = [](auto decode, const std::string& valid) {
        // Proves that the unchanged document decodes; otherwise refusing its variants would show
        // nothing. A failure leaves only this lambda, so the later calls still run.
        ASSERT_NO_THROW(decode(valid)) << valid;
        for (const auto& hostile : hostileVariants(valid)) {
            try {
                decode(hostile.bytes);
                // Reached only if decode didn't throw. It records the failure and goes on to the
                // next variant.
                ADD_FAILURE() << hostile.name << " accepted";
            } catch (const DecodingError& error) {
                EXPECT_EQ(error.kind(), Kind::dataCorrupted) << hostile.name;
                EXPECT_EQ(error.pathText(), "") << hostile.name;
            }
        }
    };
    refusesAll([](std::string_view t) { (void)model::decodeDocument<WaitingFile>(t); },
               R"({"Name":"a.txt","Size":3})");
    refusesAll([](std::string_view t) { (void)model::decodeDocument<nwk::Notify>(t); },
               R"({"State":2})");
    refusesAll([](std::string_view t) { (void)model::decodeDocument<AnyJSONValue>(t); },
               R"({"a":[1,"x",null]})");
    // Calls the parser directly, to show that it refuses these documents without a typed decoder
    // on top.
    refusesAll([](std::string_view t) { (void)model::JSONParser::parse(t); }, R"({"a":1})");
}

TEST(HostileInput, AHundredMegabyteStringDecodesOrFailsByKind) {
    const std::string big(100u << 20, 'x');
    const auto file = model::decodeDocument<WaitingFile>("{\"Name\":\"" + big + "\",\"Size\":1}");
    // Compares sizes, not texts, so a failure prints two numbers and not a hundred megabytes.
    EXPECT_EQ(file.Name.size(), big.size());
    // The same read, refused by kind; ten megabytes show it as well and keep the test quick
    // under the sanitizers.
    EXPECT_TRUE(
        failsWith<WaitingFile>("{\"Name\":\"a\",\"Size\":\"" + std::string(10u << 20, 'x') + "\"}",
                               Kind::typeMismatch, "Size"));
}

TEST(HostileInput, ErrorsDoNotQuoteHugeTokens) {
    // Four mebibytes of text without a closing quote. The message must stay under 1000 bytes, so
    // it can't repeat the token.
    const std::string unterminated = "{\"Name\":\"" + std::string(4u << 20, 'x');
    try {
        (void)model::decodeDocument<WaitingFile>(unterminated);
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), Kind::dataCorrupted);
        EXPECT_LT(std::string(error.what()).size(), 1000u);
    }
}

// Ten thousand digits before the point exceed the range of a double, so the parser refuses the
// document at the root. The same digits after "0." make an ordinary value near 0.78, which parses
// and then fails at Size for not being whole.
TEST(HostileInput, TenThousandDigitNumbers) {
    const std::string digits(10'000, '7');
    EXPECT_TRUE(failsWith<WaitingFile>("{\"Name\":\"a\",\"Size\":" + digits + "}",
                                       Kind::dataCorrupted, ""));
    // A long fraction is a valid double; it is not an integer.
    EXPECT_TRUE(failsWith<WaitingFile>("{\"Name\":\"a\",\"Size\":0." + digits + "}",
                                       Kind::dataCorrupted, "Size"));
    const auto value = model::decodeDocument<AnyJSONValue>("[0." + digits + "]");
    EXPECT_TRUE(value.json()[0].is_number_float());
}

// Numbers compare by value, so 1 equals 1.0, but true and "1" are of other kinds. Member order in
// an object doesn't matter, while order in an array does. Text compares by canonical equivalence,
// so a composed é equals e followed by a combining accent.
TEST(AnyJSONValueTest, EqualWhenOfTheSameKindAndEqual) {
    const auto any = [](const char* text) { return model::decodeDocument<AnyJSONValue>(text); };
    EXPECT_EQ(any("1"), any("1.0"));
    EXPECT_NE(any("1"), any("\"1\""));
    EXPECT_NE(any("true"), any("1"));
    EXPECT_EQ(any(R"({"a":[1,"x"],"b":null})"), any(R"({"b":null,"a":[1,"x"]})"));
    EXPECT_NE(any(R"([1,"x"])"), any(R"(["x",1])"));
    EXPECT_EQ(any("\"\u00e9\""), any("\"e\u0301\""));
    EXPECT_EQ(any(R"({"a":1})").description(), R"({"a":1})");
}

TEST(UnicodeText, CanonicalEqualityAndCodePointOrder) {
    using platform::foundation::canonicalCompare;
    using platform::foundation::canonicallyEqual;
    EXPECT_TRUE(canonicallyEqual("\u00e9", "e\u0301"));
    EXPECT_FALSE(canonicallyEqual("e", "E"));
    EXPECT_EQ(canonicalCompare("\u00e9", "e\u0301"), 0);
    EXPECT_LT(canonicalCompare("Z", "a"), 0);
    // Shows that the composed form is what gets ordered: é is U+00E9, above f at U+0066. Comparing
    // the code points as written would start with e, U+0065, and put it before f.
    EXPECT_GT(canonicalCompare("e\u0301", "f"), 0);
    EXPECT_LT(canonicalCompare("e", "e\u0301"), 0);
    EXPECT_GT(canonicalCompare("\u00e9", "z"), 0);
    EXPECT_LT(canonicalCompare("", "a"), 0);
}

}  // namespace
