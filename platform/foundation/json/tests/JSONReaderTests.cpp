/*
 * Exercises JSONDocument::parse() and the JSONValue accessors from both sides: texts that must be
 * refused, with the error they give, and texts that must be read back exactly. Depth limits are
 * tested at the last accepted level and the first refused one, using generated nesting. The later
 * tests cover the walk over the tape, its saturated counts, and the independence of documents that
 * are alive together or parsed on several threads. Values are handles, so each test keeps the
 * document alive while it reads them.
 */
#include "platform/foundation/json/JSONReader.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace platform::foundation {
namespace {

using namespace std::string_literals;

std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// The innermost value is a number, so the depth equals `levels`: 2 gives `{"a":{"a":1}}`.
std::string nestedObjects(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i)
        text += "{\"a\":";
    text += "1";
    return text + std::string(levels, '}');
}

TEST(JSONReader, RefusesWhatIsNotExactlyOneStrictDocument) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The `s` suffix keeps the bytes after an embedded NUL, which a conversion from a plain
    // literal would drop, turning `{}\0` into the valid `{}`. The nesting cases are one level past
    // the default limit of 512.
    const std::vector<Case> refused = {
        {"NUL after the document", "{\"Name\":\"f\",\"Size\":3}\0garbage"s},
        {"NUL alone after the document", "{}\0"s},
        {"NUL inside a string", "[\"a\0b\"]"s},
        {"bytes after the document", "{} x"},
        {"a second document", "{}{}"},
        {"513 nested arrays", nested(513)},
        {"513 nested objects", nestedObjects(513)},
        {"a number beyond a double", "1e400"},
        {"a negative number beyond a double", "[-1e400]"},
        {"invalid UTF-8 in a string", "[\"\xff\"]"},
        {"invalid UTF-8 in a name", "{\"\xc3\x28\":1}"},
        {"an overlong encoding", "[\"\xc0\xaf\"]"},
        {"a lone surrogate", "[\"\\ud800\"]"},
        {"an unescaped control character", "[\"a\tb\"]"},
        {"a leading zero", "[01]"},
        {"NaN", "NaN"},
        {"a trailing comma", "[1,]"},
        {"empty", ""},
        {"white space only", " \n"},
        {"unclosed", "{\"a\":[1,2"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            (void)JSONDocument::parse(c.bytes);
            // This failure is not fatal, so the remaining cases still run, and the trace names the
            // one that was accepted.
            ADD_FAILURE() << "accepted";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_TRUE(error.codingPath().empty());
            // The description is the same for every refusal; what was wrong with the text is told
            // only by underlying(), which therefore must not be empty.
            EXPECT_EQ(error.debugDescription(), "The given data was not valid JSON.");
            EXPECT_FALSE(error.underlying().empty());
        }
    }
}

TEST(JSONReader, NoBytesAtAllAreNoDocument) {
    // Empty data may come without a buffer (a nil data object).
    EXPECT_THROW((void)JSONDocument::parse(std::string_view()), DecodingError);
}

// The limit is inclusive, both for the default of 512 and for one passed by the caller: 20 levels
// pass with a maximum of 20, and 21 do not.
TEST(JSONReader, ReadsTheLimitsItAccepts) {
    EXPECT_EQ(JSONDocument::parse(nested(512)).root().kind(), JSONValue::Kind::array);
    EXPECT_EQ(JSONDocument::parse(nestedObjects(512)).root().kind(), JSONValue::Kind::object);
    EXPECT_EQ(JSONDocument::parse("\xEF\xBB\xBF {\"a\":1} \n").root().count(), 1u);
    // An escaped NUL is legal where a raw one is refused. The result is a string of length one,
    // which works because the tape stores a length and does not rely on a terminator.
    EXPECT_EQ(JSONDocument::parse("\"\\u0000\"").root().stringValue(), "\0"s);
    EXPECT_EQ(JSONDocument::parse("true").root().boolValue(), true);
    EXPECT_EQ(JSONDocument::parse(nested(20), 20).root().kind(), JSONValue::Kind::array);
    EXPECT_THROW((void)JSONDocument::parse(nested(21), 20), DecodingError);
}

// Nesting is counted as a parser reading in order counts it, whether it opens the document (where
// the reader sees it before simdjson does) or comes later; the limit is the same either way.
TEST(JSONReader, NestingIsRefusedPastTheLimitWhereverItStarts) {
    // One level of nesting as text, repeated by `nest`. `close` has to undo `open` in reverse
    // order, as `}]` does for `[{"a":`.
    struct Opening {
        const char* name;
        std::string open, close;
        // Names that the reader leaves to simdjson, which learns the depth after the rest.
        bool depthFirst = true;
    };
    const std::vector<Opening> openings = {
        {"arrays", "[", "]"},
        {"arrays with white space", " [\n", "\t] "},
        {"objects", "{\"a\":", "}"},
        {"objects with white space", "{ \"a\" :\n", " }"},
        {"a name with an escape", "{\"a\\\"b\":", "}", false},
        {"a name outside ASCII", "{\"\xc3\xa9\":", "}", false},
        {"arrays and objects", "[{\"a\":", "}]"},
    };
    // Puts `levels` openings after the prefix, a `1` in the middle and the closings behind it. The
    // prefix is not closed here, so the caller appends its bracket.
    const auto nest = [](const Opening& o, std::size_t levels, const std::string& prefix) {
        std::string text = prefix;
        for (std::size_t i = 0; i < levels; ++i)
            text += o.open;
        text += "1";
        for (std::size_t i = 0; i < levels; ++i)
            text += o.close;
        return text;
    };
    // False means either that the text was accepted or that it was refused for another reason, so
    // a false result alone does not show that parsing succeeded.
    const auto refusedForDepth = [](const std::string& bytes) {
        try {
            (void)JSONDocument::parse(bytes);
        } catch (const DecodingError& error) {
            return error.underlying().find("Too many nested") != std::string::npos;
        }
        return false;
    };
    for (const auto& o : openings) {
        SCOPED_TRACE(o.name);
        // Pairs of opening words count as two levels each.
        const std::size_t perOpening =
            o.open.find('[') != std::string::npos && o.open.find('{') != std::string::npos ? 2 : 1;
        // The second prefix places the nesting inside an array, after a first element, and so uses
        // up one level itself.
        for (const std::string prefix : {"", "[\"later\","}) {
            SCOPED_TRACE(prefix);
            const std::size_t outer = prefix.empty() ? 0 : 1;
            // Rounds down for pairs. Behind the prefix, (512 - 1) / 2 = 255 pairs make 511 levels
            // and pass, while 256 pairs make 513 and are refused.
            const std::size_t within = (512 - outer) / perOpening;
            const std::string close = prefix.empty() ? "" : "]";
            EXPECT_NO_THROW((void)JSONDocument::parse(nest(o, within, prefix) + close));
            EXPECT_TRUE(refusedForDepth(nest(o, within + 1, prefix) + close));
        }
        // Too deep before anything else is wrong: the depth is what is reported.
        EXPECT_THROW((void)JSONDocument::parse(nest(o, 513, "") + "x"), DecodingError);
        // For the other names only a refusal is required, since either the depth or the trailing
        // `x` may be the reported reason.
        if (o.depthFirst) {
            EXPECT_TRUE(refusedForDepth(nest(o, 513, "") + "x"));
        }
        // The control case: with shallow nesting the same trailing `x` must not be reported as a
        // depth error.
        EXPECT_FALSE(refusedForDepth(nest(o, 1, "") + "x"));
    }
}

TEST(JSONReader, NumbersKeepHowTheyWereWritten) {
    const auto document = JSONDocument::parse(
        "[-9223372036854775808,18446744073709551615,1.5,-0,1e2,"
        "18446744073709551616,-9223372036854775809,123456789012345678901234567890,1e-400]");
    // The two calls to elements() give comparable iterators because both refer to the same
    // document and compare by tape index. The copied handles still depend on `document`.
    std::vector<JSONValue> values(document.root().elements().begin(),
                                  document.root().elements().end());
    ASSERT_EQ(values.size(), 9u);
    EXPECT_EQ(values[0].numberKind(), JSONValue::NumberKind::integer);
    EXPECT_EQ(values[0].integerValue(), INT64_MIN);
    EXPECT_EQ(values[1].numberKind(), JSONValue::NumberKind::unsignedInteger);
    EXPECT_EQ(values[1].unsignedValue(), UINT64_MAX);
    EXPECT_EQ(values[2].numberKind(), JSONValue::NumberKind::real);
    EXPECT_EQ(values[2].doubleValue(), 1.5);
    // integerValue() reads the raw word, so this also shows that `-0` is kept as an integer: the
    // bits of a double -0.0 would come back as INT64_MIN.
    EXPECT_EQ(values[3].integerValue(), 0);
    EXPECT_EQ(values[4].doubleValue(), 100.0);
    // Integers beyond 64 bits are doubles, as the platform reads them.
    EXPECT_EQ(values[5].numberKind(), JSONValue::NumberKind::real);
    // 2^64, one more than the largest unsigned value above, is where the switch to doubles begins.
    EXPECT_EQ(values[5].doubleValue(), 18446744073709551616.0);
    EXPECT_EQ(values[6].doubleValue(), -9223372036854775809.0);
    EXPECT_EQ(values[7].doubleValue(), 123456789012345678901234567890.0);
    // Too small a number is rounded to zero and accepted, unlike 1e400, which is refused for being
    // too large.
    EXPECT_EQ(values[8].doubleValue(), 0.0);
    // Long digits inside strings are left alone; a malformed number stays malformed.
    EXPECT_EQ(JSONDocument::parse("[\"123456789012345678901234567890\",1]")
                  .root()
                  .elements()
                  .begin()
                  .
                  operator*()
                  .stringValue(),
              "123456789012345678901234567890");
    // Beside long fractions and exponents, which stay as they were written.
    const auto mixed = JSONDocument::parse(
        "[1.1234567890123456789012345,123456789012345678901234567890,1e-123456789012345678901]");
    std::vector<double> doubles;
    for (const JSONValue value : mixed.root().elements())
        doubles.push_back(value.doubleValue());
    EXPECT_EQ(doubles, (std::vector<double>{1.1234567890123456789012345,
                                            123456789012345678901234567890.0, 0.0}));
    // Length excuses nothing: a stray letter after many digits and a leading zero before them are
    // still refused.
    EXPECT_THROW((void)JSONDocument::parse("[123456789012345678901234567890x]"), DecodingError);
    EXPECT_THROW((void)JSONDocument::parse("[0123456789012345678901234567890]"), DecodingError);
}

TEST(JSONReader, DuplicateNamesAreKeptAndLookupsTakeTheFirst) {
    const auto document = JSONDocument::parse(R"({"a":1,"b":2,"a":3})");
    const JSONValue root = document.root();
    // The count includes the repeated `a`, so it can exceed the number of distinct names.
    EXPECT_EQ(root.count(), 3u);
    ASSERT_TRUE(root.member("a"));
    EXPECT_EQ(root.member("a")->integerValue(), 1);
    EXPECT_FALSE(root.member("c"));
    std::vector<std::string> names;
    for (const auto member : root.members())
        names.emplace_back(member.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a"}));
}

TEST(JSONReader, ValuesOfEveryKindReadBack) {
    const auto document = JSONDocument::parse(
        R"({"s":"t\u00e9xt","n":null,"t":true,"f":false,"i":-5,"u":18446744073709551615,)"
        R"("d":0.25,"a":[[],{},[1,[2]],"x"],"o":{"k":{"k":1}},"e":""})");
    const JSONValue root = document.root();
    EXPECT_EQ(root.kind(), JSONValue::Kind::object);
    EXPECT_EQ(root.count(), 10u);
    EXPECT_EQ(root.member("s")->stringValue(), "t\u00e9xt");
    EXPECT_TRUE(root.member("n")->isNull());
    EXPECT_TRUE(root.member("t")->boolValue());
    EXPECT_EQ(root.member("f")->kind(), JSONValue::Kind::boolean);
    EXPECT_FALSE(root.member("f")->boolValue());
    EXPECT_EQ(root.member("i")->integerValue(), -5);
    EXPECT_EQ(root.member("i")->doubleValue(), -5.0);
    EXPECT_EQ(root.member("u")->unsignedValue(), UINT64_MAX);
    EXPECT_EQ(root.member("d")->doubleValue(), 0.25);
    EXPECT_EQ(root.member("e")->stringValue(), "");
    // Stepping over nested values lands on the next one.
    const JSONValue array = *root.member("a");
    std::vector<JSONValue::Kind> kinds;
    for (const JSONValue element : array.elements())
        kinds.push_back(element.kind());
    EXPECT_EQ(kinds,
              (std::vector<JSONValue::Kind>{JSONValue::Kind::array, JSONValue::Kind::object,
                                            JSONValue::Kind::array, JSONValue::Kind::string}));
    EXPECT_EQ(array.count(), 4u);
    EXPECT_EQ(root.member("o")->member("k")->member("k")->integerValue(), 1);
    // count() gives zero for anything but an array or object; a string's payload is an offset and
    // must not be taken for a count.
    EXPECT_EQ(root.member("e")->count(), 0u);
}

TEST(JSONReader, CountsBeyondWhatTheTapeHoldsAreCounted) {
    // The tape keeps counts in 24 bits; larger arrays are counted by walking them.
    const std::size_t elements = (1u << 24) + 2;
    std::string text = "[0";
    text.reserve(elements * 2 + 2);
    for (std::size_t i = 1; i < elements; ++i)
        text += ",0";
    text += "]";
    EXPECT_EQ(JSONDocument::parse(text).root().count(), elements);
}

TEST(JSONReader, DocumentsDoNotDisturbEachOther) {
    // A parser is reused by the next document; a document still alive keeps its own.
    const auto first = JSONDocument::parse(R"({"a":"first"})");
    const auto second = JSONDocument::parse(R"({"a":"second"})");
    EXPECT_EQ(first.root().member("a")->stringValue(), "first");
    EXPECT_EQ(second.root().member("a")->stringValue(), "second");
    // A much larger document is parsed and dropped while `first` is still alive; the last check
    // shows that neither it nor `third` overwrote the earlier strings.
    std::string large = "[";
    for (int i = 0; i < 100000; ++i)
        large += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    large += "]";
    { (void)JSONDocument::parse(large); }
    const auto third = JSONDocument::parse("[\"third\"]");
    EXPECT_EQ((*third.root().elements().begin()).stringValue(), "third");
    EXPECT_EQ(first.root().member("a")->stringValue(), "first");
}

TEST(JSONReader, ThreadsParseAtTheSameTime) {
    std::vector<std::thread> threads;
    // The threads only count mismatches, and the single assertion runs on the main thread after
    // they end.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop changes it; `wrong` can be a reference because
        // the threads are joined before it goes out of scope.
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 500; ++i) {
                // Each text is unique to its thread and round, so a value leaking from another
                // document shows up as a mismatch.
                const std::string text =
                    "{\"t\":" + std::to_string(t) + ",\"i\":\"" + std::to_string(i) + "\"}";
                const auto document = JSONDocument::parse(text);
                if (document.root().member("t")->integerValue() != t ||
                    document.root().member("i")->stringValue() != std::to_string(i)) {
                    ++wrong;
                }
            }
        });
    }
    // Joining comes before the count is read, and destroying a std::thread that is still joinable
    // would end the process.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace platform::foundation
