/*
 * Tests property list values, dictionaries, and the binary and XML formats, by writing values out
 * and parsing them back. Input the writer cannot produce is built by hand from raw objects, and
 * libplist serves as an independent reader and writer. Malformed, cut and random input must end in
 * a parsed value or a PlistError, with nesting held to PlistValue::maxDepth in both directions.
 * The file tests add replacement, permissions and error messages on top of the same formats.
 */
#include "platform/foundation/plist/PropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::foundation::PlistArray;
using platform::foundation::PlistData;
using platform::foundation::PlistDate;
using platform::foundation::PlistDictionary;
using platform::foundation::PlistError;
using platform::foundation::PlistFormat;
using platform::foundation::PlistValue;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) {
    return {s.begin(), s.end()};
}

// Assembles a binary property list from raw objects, for inputs our writer would never produce.
std::vector<std::uint8_t> assemble(const std::vector<std::vector<std::uint8_t>>& objects,
                                   std::uint8_t refSize, std::uint64_t top = 0) {
    // The layout is header, objects, offset table, trailer. With the single object {0x08} and
    // refSize 1, the object sits at 8, the table at 9 and the trailer at 17, 49 bytes in all.
    // Objects are copied unchecked, and their position in the vector is the number that references
    // use.
    std::vector<std::uint8_t> out = bytesOf("bplist00");
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const std::uint64_t table = out.size();
    for (std::uint64_t offset : offsets) {
        // Offsets are written big-endian in 8 bytes, which is the width that trailer[6] announces
        // below.
        for (int k = 7; k >= 0; --k)
            out.push_back(static_cast<std::uint8_t>(offset >> (8 * k)));
    }
    // Bytes 6 and 7 hold the widths of offsets and references. Three big-endian 8-byte numbers
    // follow: object count at 8, top object at 16 and table position at 24. withTrailerByte
    // depends on these places.
    std::uint8_t trailer[32] = {};
    trailer[6] = 8;
    trailer[7] = refSize;
    for (int k = 0; k < 8; ++k) {
        trailer[8 + k] = static_cast<std::uint8_t>(std::uint64_t{objects.size()} >> (56 - 8 * k));
        trailer[16 + k] = static_cast<std::uint8_t>(top >> (56 - 8 * k));
        trailer[24 + k] = static_cast<std::uint8_t>(table >> (56 - 8 * k));
    }
    out.insert(out.end(), std::begin(trailer), std::end(trailer));
    return out;
}

// A one-element container with a big-endian reference of 4 bytes, so the list must be assembled
// with refSize 4. One byte could not number the 200001 objects of the deepest case.
std::vector<std::uint8_t> ref4(std::uint8_t marker, std::uint32_t ref) {
    return {marker, static_cast<std::uint8_t>(ref >> 24), static_cast<std::uint8_t>(ref >> 16),
            static_cast<std::uint8_t>(ref >> 8), static_cast<std::uint8_t>(ref)};
}

// Arrays nested depth levels deep: [[[...[]...]]].
std::vector<std::uint8_t> nestedBinary(std::uint32_t depth) {
    // Object i refers to object i + 1 and the last is an empty array. Depth 2 therefore gives
    // three objects, [[[]]], with the innermost not counted in depth.
    std::vector<std::vector<std::uint8_t>> objects;
    for (std::uint32_t i = 0; i < depth; ++i)
        objects.push_back(ref4(0xA1, i + 1));
    objects.push_back({0xA0});
    return assemble(objects, 4);
}

// The same in XML, with a dictionary and a comment on the way down.
std::string nestedXML(std::size_t depth) {
    // The dictionary is the extra level here, so depth arrays make depth + 1 containers, as in the
    // binary version. The commented-out <array> must not count as a level.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    xml += "<dict><key>down</key><!-- <array> -->";
    for (std::size_t i = 1; i <= depth; ++i)
        xml += "<array>";
    for (std::size_t i = 1; i <= depth; ++i)
        xml += "</array>";
    return xml + "</dict></plist>";
}

PlistValue nestedValue(std::size_t depth) {
    // Starts from an empty array and wraps it depth times, giving depth + 1 arrays, so that all
    // three helpers meet the limit at the same number.
    PlistValue value = PlistArray{};
    for (std::size_t i = 0; i < depth; ++i)
        value = PlistArray{value};
    return value;
}

// Holds each kind of value together with nesting, non-ASCII text and empty containers. The date is
// a whole number of seconds, because XML would drop a fraction and the comparisons would then
// fail.
PlistValue sample() {
    PlistData bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    PlistDictionary inner{{"name", "Brindle"}, {"port", 41641}, {"on", true}};
    return PlistDictionary{
        {"zeta", "last letter first"},
        {"alpha", PlistArray{1, -2, 3.5, "four", false, PlistData{0xDE, 0xAD}}},
        {"inner", inner},
        {"blob", bytes},
        {"when", PlistDate{721692800}},
        {"empty array", PlistArray{}},
        {"empty dictionary", PlistDictionary{}},
        {"unicode ✓", "grüße 😀"},
    };
}

// ---- values and round trips

struct RoundTripCase {
    // Becomes part of the test's name, so it must be unique in its list and made of letters,
    // digits or underscores.
    const char* name;
    PlistValue value;
};

class PlistRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PlistRoundTrip, BinaryAndXMLGiveBackTheSameValue) {
    const PlistValue& value = GetParam().value;
    EXPECT_EQ(PlistValue::parse(value.toBinary()), value);
    EXPECT_EQ(PlistValue::parse(value.toXML()), value);
    // Also as the root of a dictionary, where values are reached through references.
    const PlistValue wrapped = PlistDictionary{{"v", value}, {"w", PlistArray{value, value}}};
    EXPECT_EQ(PlistValue::parse(wrapped.toBinary()), wrapped);
    EXPECT_EQ(PlistValue::parse(wrapped.toXML()), wrapped);
}

PlistValue manyKeys() {
    PlistDictionary dict;
    for (int i = 0; i < 300; ++i)
        dict.set("key" + std::to_string((i * 37) % 300), i);
    return dict;
}

// Integers sit on both sides of the 1, 2, 4 and 8 byte limits, and those from 2^63 up fit only the
// unsigned type. The 70000 data bytes need a length wider than 16 bits. The carriage return and
// "]]>" are text that XML would alter or forbid if written raw. The nested case stops at maxDepth
// - 2 because the test wraps it in an array inside a dictionary, which brings it exactly to the
// limit.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, PlistRoundTrip,
    ::testing::Values(RoundTripCase{"true", true}, RoundTripCase{"false", false},
                      RoundTripCase{"zero", 0}, RoundTripCase{"byte", 255},
                      RoundTripCase{"twoBytes", 256}, RoundTripCase{"u16max", 65535},
                      RoundTripCase{"fourBytes", 65536}, RoundTripCase{"u32max", 4294967295u},
                      RoundTripCase{"eightBytes", 4294967296ll}, RoundTripCase{"minusOne", -1},
                      RoundTripCase{"int64min", std::numeric_limits<std::int64_t>::min()},
                      RoundTripCase{"int64max", std::numeric_limits<std::int64_t>::max()},
                      RoundTripCase{"aboveInt64", std::uint64_t{1} << 63},
                      RoundTripCase{"uint64max", std::numeric_limits<std::uint64_t>::max()},
                      RoundTripCase{"realTenth", 0.1}, RoundTripCase{"realNegative", -2.5e-310},
                      RoundTripCase{"realHuge", 1e300},
                      RoundTripCase{"realInfinity", std::numeric_limits<double>::infinity()},
                      RoundTripCase{"emptyString", ""}, RoundTripCase{"ascii", "plain text"},
                      RoundTripCase{"markup", "a<b>&c\"d'e]]>"},
                      RoundTripCase{"whitespace", "\t line\r\n"},
                      RoundTripCase{"nonAscii", "Zürich – 東京 😀"},
                      RoundTripCase{"longString", std::string(1000, 'x')},
                      RoundTripCase{"emptyData", PlistData{}},
                      RoundTripCase{"data", PlistData{0, 1, 2, 0xFF, 0x80}},
                      RoundTripCase{"longData", PlistData(70000, 0x5A)},
                      RoundTripCase{"date", PlistDate{721692800}},
                      RoundTripCase{"dateBefore2001", PlistDate{-31536000}},
                      RoundTripCase{"emptyArray", PlistArray{}},
                      RoundTripCase{"longArray", PlistArray(100, PlistValue("same"))},
                      RoundTripCase{"emptyDictionary", PlistDictionary{}},
                      RoundTripCase{"manyKeys", manyKeys()}, RoundTripCase{"mixed", sample()},
                      RoundTripCase{"nested", nestedValue(PlistValue::maxDepth - 2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlistValue, BinaryKeepsFractionalDatesAndXMLKeepsWholeSeconds) {
    // Dates count seconds from the start of 2001 UTC. That is 978307200 in Unix time, so 721692800
    // is Unix time 1700000000, the moment spelled out in the XML below.
    const PlistValue date = PlistDate{721692800.123456};
    EXPECT_EQ(PlistValue::parse(date.toBinary()), date);
    EXPECT_EQ(PlistValue::parse(date.toXML()), PlistValue(PlistDate{721692800}));
    EXPECT_NE(date.toXML().find("<date>2023-11-14T22:13:20Z</date>"), std::string::npos);
}

TEST(PlistValue, IntegersKeepTheirSign) {
    // As 64-bit patterns -1 and the largest unsigned value are identical, so the sign has to be
    // stored as well. Without it the two would compare equal, and one would be written as the
    // other.
    const PlistValue minusOne = -1;
    const PlistValue max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(minusOne.int64(), -1);
    EXPECT_EQ(minusOne.uint64(), std::nullopt);
    EXPECT_EQ(max.int64(), std::nullopt);
    EXPECT_EQ(max.uint64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(PlistValue(42u).int64(), 42);
    EXPECT_NE(minusOne, max);
    // Equality includes the kind: an integer, a real and a boolean differ even where C++ would
    // convert one into another.
    EXPECT_NE(PlistValue(1), PlistValue(1.0));
    EXPECT_NE(PlistValue(1), PlistValue(true));
    EXPECT_NE(PlistValue::parse(max.toXML()).toXML().find("18446744073709551615"),
              std::string::npos);
}

TEST(PlistValue, AccessorsAnswerOnlyForTheirKind) {
    const PlistValue text = "hello";
    EXPECT_TRUE(text.isString());
    // An assertion, since the next line would otherwise dereference null.
    ASSERT_NE(text.string(), nullptr);
    EXPECT_EQ(*text.string(), "hello");
    // Asking for the wrong kind is answered with null or nullopt, not with an exception or a
    // conversion. The same goes for find on a value that is not a dictionary.
    EXPECT_EQ(text.boolean(), nullptr);
    EXPECT_EQ(text.int64(), std::nullopt);
    EXPECT_EQ(text.dictionary(), nullptr);
    EXPECT_EQ(text.find("x"), nullptr);
    EXPECT_EQ(text.typeName(), "string");
    // A value built without arguments is an empty-handed dictionary, not some separate null kind.
    EXPECT_EQ(PlistValue().typeName(), "dictionary");
    EXPECT_EQ(PlistValue(PlistDate{}).typeName(), "date");
}

// ---- dictionaries

TEST(PlistDictionary, KeepsInsertionOrderThroughBothFormats) {
    PlistDictionary dict;
    const std::vector<std::string> keys = {
        "zulu", "alpha", "mike", "bravo", "yankee", "CFBundleIdentifier", "a", "Z"};
    for (std::size_t i = 0; i < keys.size(); ++i)
        dict.set(keys[i], static_cast<int>(i));
    // Setting an existing key replaces its value in place. Removing and appending it would move
    // "mike" to the end and fail the comparison of keys below.
    dict.set("mike", "replaced");  // stays where it was
    const PlistValue value = dict;

    for (const PlistValue& back :
         {PlistValue::parse(value.toBinary()), PlistValue::parse(value.toXML())}) {
        ASSERT_TRUE(back.isDictionary());
        // Order is compared through keys() because dictionary equality ignores it.
        EXPECT_EQ(back.dictionary()->keys(), keys);
        EXPECT_EQ(*back.find("mike")->string(), "replaced");
    }
}

TEST(PlistDictionary, SetFindEraseOnSmallAndIndexedDictionaries) {
    // Runs the same steps on a small and a large dictionary, so that both ways of finding a key
    // are covered.
    for (int size : {3, 100}) {
        PlistDictionary dict;
        for (int i = 0; i < size; ++i)
            dict.set("k" + std::to_string(i), i);
        EXPECT_EQ(dict.size(), static_cast<std::size_t>(size));
        EXPECT_EQ(dict.find("k2")->int64(), 2);
        EXPECT_EQ(dict.find("missing"), nullptr);
        dict.set("k1", "one");
        EXPECT_EQ(dict.keys()[1], "k1");
        // Removing the first entry shifts each later one down by a place. The lookups of k1 and of
        // the last key afterwards would go wrong if remembered positions were not adjusted.
        EXPECT_TRUE(dict.erase("k0"));
        EXPECT_FALSE(dict.erase("k0"));
        EXPECT_FALSE(dict.contains("k0"));
        EXPECT_EQ(*dict.find("k1")->string(), "one");
        EXPECT_EQ(dict.keys().front(), "k1");
        EXPECT_EQ(dict.find("k" + std::to_string(size - 1))->int64(), size - 1);
        EXPECT_THROW(dict.at("k0"), PlistError);
        // A key that was erased counts as new and goes to the end, not back to its old first
        // place.
        dict.set("k0", 0);
        EXPECT_EQ(dict.keys().back(), "k0");
    }
}

TEST(PlistDictionary, EqualityIgnoresOrderButNotContents) {
    const PlistDictionary a{{"x", 1}, {"y", 2}};
    const PlistDictionary b{{"y", 2}, {"x", 1}};
    const PlistDictionary c{{"x", 1}, {"y", 3}};
    // Same size and same values as a, but another key, so comparing sizes and values alone would
    // not tell them apart.
    const PlistDictionary d{{"x", 1}, {"z", 2}};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    EXPECT_NE(a, (PlistDictionary{{"x", 1}}));
}

// ---- interplay with libplist's own reader and writer

std::string libplistToXML(const std::vector<std::uint8_t>& binary) {
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(binary.data()),
                   static_cast<std::uint32_t>(binary.size()), &node);
    if (!node) return {};
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // Copies the text by its length before the buffer goes. The buffer belongs to the caller and
    // is released with free, the node with plist_free.
    std::string out(xml, length);
    free(xml);
    plist_free(node);
    return out;
}

// The opposite direction, with the same ownership rules and an empty vector when the XML is
// refused.
std::vector<std::uint8_t> libplistToBinary(const std::string& xml) {
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
    if (!node) return {};
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    std::vector<std::uint8_t> out(bin, bin + length);
    free(bin);
    plist_free(node);
    return out;
}

TEST(PlistValue, BinaryFormatAgreesWithAnotherImplementation) {
    const PlistValue value = PlistDictionary{
        {"sample", sample()},
        {"big", std::numeric_limits<std::uint64_t>::max()},
        {"negative", -123456789},
        {"keys", manyKeys()},
    };
    // Our binary read by libplist, and libplist's binary read by us.
    EXPECT_EQ(PlistValue::parse(libplistToXML(value.toBinary())), value);
    // In each check libplist converts to the other format, so a mistake that our reader and writer
    // share in one format cannot cancel itself out as it could in a plain round trip.
    EXPECT_EQ(PlistValue::parse(libplistToBinary(value.toXML())), value);
}

// ---- malformed input

struct MalformedCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

class PlistMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(PlistMalformed, IsRejectedWithPlistError) {
    // Only PlistError is caught, so another exception type fails the test too. The length check
    // asks for a message that says something, not an empty or one-word text.
    try {
        PlistValue::parse(GetParam().bytes);
        FAIL() << "parsed";
    } catch (const PlistError& e) {
        EXPECT_GT(std::strlen(e.what()), 10u);
    }
}

// Counts from the end, so fromEnd 1 is the last byte and trailer byte n is reached with 32 - n. 25
// is the reference width at 7, 26 the offset width at 6, and 17 the lowest byte of the object
// count at 15.
std::vector<std::uint8_t> withTrailerByte(std::vector<std::uint8_t> bytes, std::size_t fromEnd,
                                          std::uint8_t value) {
    bytes[bytes.size() - fromEnd] = value;
    return bytes;
}

// The depth cases go one past the limit and far past it, where unchecked recursion would exhaust
// the stack. hugeString claims 2^64 - 16 bytes, so adding its start position would wrap to a small
// number. integerTooWide is 2^64, one more than 64 bits can hold. In xmlBadUTF8 the literal is
// split because the following b would be read as another hex digit. offsetTableOutside moves the
// table to 240 in a 49-byte list.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PlistMalformed,
    ::testing::Values(
        MalformedCase{"empty", {}}, MalformedCase{"headerOnly", bytesOf("bplist00")},
        MalformedCase{"otherVersion",
                      [] {
                          // A valid list apart from the last header character, so the version is
                          // the sole reason to refuse it.
                          auto b = assemble({{0x08}}, 1);
                          b[7] = '1';
                          return b;
                      }()},
        MalformedCase{"headerAndZeros",
                      [] {
                          auto b = bytesOf("bplist00");
                          // Leaves 52 zero bytes after the header, enough for a full trailer, but
                          // one with zero widths and no objects.
                          b.resize(60, 0);
                          return b;
                      }()},
        MalformedCase{"truncated",
                      [] {
                          auto b = sample().toBinary();
                          // The trailer is found from the end of the input, so after the cut other
                          // bytes stand in its place.
                          b.resize(b.size() / 2);
                          return b;
                      }()},
        MalformedCase{"text", bytesOf("just some words")},
        MalformedCase{
            "badTag",
            bytesOf("<plist version=\"1.0\"><dict><key>a</key><strin>x</strin></dict></plist>")},
        MalformedCase{"unclosed", bytesOf("<plist version=\"1.0\"><array><string>x</string>")},
        MalformedCase{"keyWithoutValue", bytesOf("<plist><dict><key>a</key></dict></plist>")},
        MalformedCase{"xmlSurrogate", bytesOf("<plist><string>a&#xD800;b</string></plist>")},
        MalformedCase{"xmlBadUTF8", bytesOf("<plist><string>a\xC0\xAF"
                                            "b</string></plist>")},
        MalformedCase{"deepXML", bytesOf(nestedXML(200000))},
        MalformedCase{"xmlOneTooDeep", bytesOf(nestedXML(PlistValue::maxDepth + 1))},
        MalformedCase{"deepBinary", nestedBinary(200000)},
        MalformedCase{"binaryOneTooDeep", nestedBinary(PlistValue::maxDepth + 1)},
        MalformedCase{"containsItself", assemble({{0xA1, 0x00}}, 1)},
        MalformedCase{"sharedExpansion",
                      [] {
                          // Each array holds the next one twice: 2^60 leaves from 61 objects.
                          std::vector<std::vector<std::uint8_t>> objects;
                          // The list is only 709 bytes long and not circular, so neither its size
                          // nor a check for cycles gives it away. The reader has to bound the
                          // total work or output.
                          for (std::uint8_t i = 0; i < 60; ++i)
                              objects.push_back({0xA2, static_cast<std::uint8_t>(i + 1),
                                                 static_cast<std::uint8_t>(i + 1)});
                          // Object 60, the shared leaf that object 59 points to twice.
                          objects.push_back({0x09});
                          return assemble(objects, 1);
                      }()},
        MalformedCase{"hugeCount",
                      assemble({{0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 1)},
        MalformedCase{
            "hugeString",
            assemble({{0x5F, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 'a'}}, 1)},
        MalformedCase{"referenceOutOfRange", assemble({{0xA1, 0x07}}, 1)},
        MalformedCase{"keyNotString", assemble({{0xD1, 0x01, 0x02}, {0x10, 0x05}, {0x09}}, 1)},
        MalformedCase{"loneSurrogate", assemble({{0x61, 0xD8, 0x00}}, 1)},
        MalformedCase{"nonAsciiInAscii", assemble({{0x51, 0xE9}}, 1)},
        MalformedCase{"integerTooWide",
                      assemble({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}, 1)},
        MalformedCase{"unknownMarker", assemble({{0x70}}, 1)},
        MalformedCase{"topOutOfRange", assemble({{0x08}}, 1, 5)},
        MalformedCase{"offsetTableOutside", withTrailerByte(assemble({{0x08}}, 1), 1, 0xF0)},
        MalformedCase{"objectCountTooBig", withTrailerByte(assemble({{0x08}}, 1), 17, 0x40)},
        MalformedCase{"refSizeZero", withTrailerByte(assemble({{0x08}}, 1), 25, 0)},
        MalformedCase{"offsetSizeNine", withTrailerByte(assemble({{0x08}}, 1), 26, 9)}),
    [](const auto& info) { return std::string(info.param.name); });

// The other side of the depth cases above: exactly maxDepth parses, and one more level is refused
// by the writers as well, so nothing can be written that could not be read back.
TEST(PlistValue, NestingUpToTheLimitIsAccepted) {
    EXPECT_NO_THROW(PlistValue::parse(nestedBinary(PlistValue::maxDepth)));
    EXPECT_NO_THROW(PlistValue::parse(nestedXML(PlistValue::maxDepth)));
    EXPECT_THROW(nestedValue(PlistValue::maxDepth + 1).toBinary(), PlistError);
    EXPECT_THROW(nestedValue(PlistValue::maxDepth + 1).toXML(), PlistError);
}

// Every truncation and many corruptions of a valid list either parse or throw PlistError; under
// the sanitizers this also shows that no read goes out of bounds.
TEST(PlistValue, DamagedBinaryNeverCrashes) {
    const std::vector<std::uint8_t> good = sample().toBinary();
    // Stops one byte short of the full list, the one length that would parse. Length 0 is
    // included.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<std::uint8_t> cut(good.begin(),
                                            good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(PlistValue::parse(cut), PlistError) << "length " << n;
    }
    std::mt19937 random(1234);
    for (std::size_t i = 0; i < good.size(); ++i) {
        // The fixed bytes cover the extremes and low or high halves of a byte, and the seeded
        // random one adds variety. A replacement can equal the original or merely change a value,
        // so a successful parse is accepted.
        for (int replacement : {0x00, 0x0F, 0x7F, 0xFF, static_cast<int>(random() & 0xFF)}) {
            std::vector<std::uint8_t> bad = good;
            bad[i] = static_cast<std::uint8_t>(replacement);
            try {
                PlistValue::parse(bad);
            } catch (const PlistError&) {
            }
        }
    }
}

TEST(PlistValue, RandomBytesNeverCrash) {
    std::mt19937 random(99);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 199.
        std::vector<std::uint8_t> bytes(random() % 200);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        // Gives the noise a recognisable start, so that it gets past the format check: even rounds
        // of 8 bytes or more look binary, rounds 1, 5, 9 and so on look like XML, and rounds 3, 7,
        // 11 stay raw.
        if (round % 2 == 0 && bytes.size() >= 8) std::memcpy(bytes.data(), "bplist00", 8);
        if (round % 4 == 1) bytes.insert(bytes.begin(), {'<', 'p', 'l', 'i', 's', 't', '>'});
        try {
            PlistValue::parse(bytes);
        } catch (const PlistError&) {
        }
    }
}

TEST(PlistValue, XMLRefusesStringsItCannotCarry) {
    // The escape character is valid UTF-8 but not allowed in XML 1.0, even as a character
    // reference. The binary format can hold it, so only toXML refuses, while invalid UTF-8 is
    // refused by the binary writer too.
    const PlistValue value = PlistDictionary{{"escape", "\x1b[0m"}};
    EXPECT_THROW(value.toXML(), PlistError);
    EXPECT_EQ(PlistValue::parse(value.toBinary()), value);
    EXPECT_THROW(PlistValue(std::string("bad \xFF utf8")).toBinary(), PlistError);
}

// ---- files

class PlistFiles : public ::testing::Test {
  protected:
    // Counts everything in the folder, which makes leftover temporary files visible.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    bmtest::TemporaryDirectory temp_{"plist-test"};
    const fs::path dir_ = temp_.path();
};

TEST_F(PlistFiles, WriteThenReadInBothFormats) {
    for (PlistFormat format : {PlistFormat::binary, PlistFormat::xml}) {
        // Both formats use the same path, so the second pass replaces the binary file with XML and
        // the count of one still holds.
        const fs::path path = dir_ / "Info.plist";
        sample().writeFile(path, format);
        std::ifstream in(path, std::ios::binary);
        std::string head(8, '\0');
        in.read(head.data(), 8);
        EXPECT_EQ(head == "bplist00", format == PlistFormat::binary);
        EXPECT_EQ(PlistValue::readFile(path), sample());
        EXPECT_EQ(entries(), 1u) << "temporary file left behind";
    }
}

TEST_F(PlistFiles, ReplacingKeepsModeAndFailedWritesKeepOldContents) {
    const fs::path path = dir_ / "prefs.plist";
    PlistValue(PlistDictionary{{"v", 1}}).writeFile(path, PlistFormat::binary);
    // Set between two writes, so the check below shows that a replacement takes over the old
    // file's permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    PlistValue(PlistDictionary{{"v", 2}}).writeFile(path, PlistFormat::binary);
    EXPECT_EQ(PlistValue::readFile(path).find("v")->int64(), 2);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Both values fail during conversion, one for its depth and one for a control character that
    // XML cannot carry. The old file must be untouched, which the read of 2 and the single entry
    // confirm.
    EXPECT_THROW(nestedValue(PlistValue::maxDepth + 1).writeFile(path, PlistFormat::xml),
                 PlistError);
    EXPECT_THROW(PlistValue("\x01").writeFile(path, PlistFormat::xml), PlistError);
    EXPECT_EQ(PlistValue::readFile(path).find("v")->int64(), 2);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(PlistFiles, ReadAndWriteErrorsNameThePath) {
    const fs::path missing = dir_ / "missing.plist";
    const fs::path garbage = dir_ / "garbage.plist";
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // readFile opens it.
    std::ofstream(garbage) << "not a plist at all";
    // One file fails on opening and the other on parsing; both messages must contain the path,
    // which the parser alone would not know.
    for (const fs::path& path : {missing, garbage}) {
        try {
            PlistValue::readFile(path);
            FAIL() << path;
        } catch (const PlistError& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(PlistValue(1).writeFile(dir_ / "no" / "such" / "dir.plist", PlistFormat::xml),
                 PlistError);
}

}  // namespace
