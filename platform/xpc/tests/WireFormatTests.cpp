// The wire format as any peer sees it: argument encodings, messages, frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/foundation/plist/PropertyList.h"
#include "platform/xpc/ArgumentType.h"
#include "platform/xpc/Interface.h"
#include "platform/xpc/detail/Frame.h"
#include "platform/xpc/detail/Message.h"
#include "platform/xpc/detail/MessageError.h"

namespace {

using namespace platform::xpc;
using platform::foundation::PlistArray;
using platform::foundation::PlistData;
using platform::foundation::PlistDate;
using platform::foundation::PlistDictionary;
using platform::foundation::PlistValue;

// One object with a string, an integer and a nested array among its fields, so comparing it also
// exercises nesting.
Object thing() {
    return Object{"Thing", PlistDictionary{{"title", "Hello"},
                                           {"count", 3},
                                           {"tags", PlistArray{PlistValue("a"), PlistValue("b")}}}};
}

TEST(WireFormat, ArgumentsHaveTheDocumentedForms) {
    struct Case {
        Value value;
        PlistValue wire;
    };
    // The wire side is written out by hand. Comparing against it, and not only round-tripping,
    // catches a change made alike in encoder and decoder, which would still break other peers.
    // Scalars travel bare, while nil, errors and objects are dictionaries told apart by their
    // marker key.
    const std::vector<Case> cases = {
        {Value(true), PlistValue(true)},
        {Value(false), PlistValue(false)},
        {Value(-7), PlistValue(-7)},
        {Value(std::numeric_limits<std::int64_t>::min()),
         PlistValue(std::numeric_limits<std::int64_t>::min())},
        {Value("grüße"), PlistValue("grüße")},
        {Value(Value::Data{0, 1, 255}), PlistValue(PlistData{0, 1, 255})},
        {Value(), PlistValue(PlistDictionary{{"nil", true}})},
        {Value(Error{"Domain", -12, "went wrong"}),
         PlistValue(PlistDictionary{{"error", PlistDictionary{{"domain", "Domain"},
                                                              {"code", -12},
                                                              {"description", "went wrong"}}}})},
        {Value(thing()),
         PlistValue(PlistDictionary{{"object", "Thing"}, {"fields", thing().fields}})},
    };
    for (const Case& c : cases) {
        // Names the kind of value in a failure message, since the loop runs the same two checks
        // for each case.
        SCOPED_TRACE(c.value.kindName());
        EXPECT_EQ(c.value.toPlist(), c.wire);
        // Decoding is checked against the literal too, so a fault in toPlist() cannot hide one in
        // fromPlist().
        EXPECT_EQ(Value::fromPlist(c.wire), c.value);
    }
}

TEST(WireFormat, MessagesHaveTheDocumentedKeys) {
    // A nil argument sits beside a plain one to show that it keeps its place in "args" as a marker
    // dictionary and is not left out.
    PlistValue invoke = encodeMessage(InvokeMessage{7, "doIt:reply:", {Value(1), Value()}, true});
    EXPECT_EQ(invoke, PlistValue(PlistDictionary{
                          {"type", "invoke"},
                          {"id", 7},
                          {"selector", "doIt:reply:"},
                          {"args", PlistArray{PlistValue(1), PlistDictionary{{"nil", true}}}},
                          {"reply", true}}));
    // A reply carries the id of its call and no selector, so the id is what ties 7 here to the
    // invocation above.
    PlistValue reply = encodeMessage(ReplyMessage{7, {Value("ok")}});
    EXPECT_EQ(reply, PlistValue(PlistDictionary{
                         {"type", "reply"}, {"id", 7}, {"args", PlistArray{PlistValue("ok")}}}));
}

TEST(WireFormat, FramesRoundTripEveryKind) {
    // The first message holds a value of each kind, with empty and extreme ones among them; the
    // second has a negative id and no arguments at all.
    const Message messages[] = {
        InvokeMessage{1,
                      "all:",
                      {Value(true), Value(std::numeric_limits<std::int64_t>::max()), Value(""),
                       Value(Value::Data{}), Value(Error{"D", 0, ""}), Value(thing()), Value()},
                      false},
        ReplyMessage{-3, {}},
    };
    for (const Message& m : messages) {
        std::vector<std::uint8_t> frame = encodeFrame(m);
        // An assertion and not an expectation: the lines below index the header bytes and form a
        // span behind them, which needs a frame longer than its header.
        ASSERT_GT(frame.size(), frameHeaderSize);
        std::array<std::uint8_t, frameHeaderSize> header{frame[0], frame[1], frame[2], frame[3]};
        // The length in the header counts the body alone: a frame of 104 bytes with a 4-byte
        // header would announce 100.
        EXPECT_EQ(frameLength(header), frame.size() - frameHeaderSize);
        std::span<const std::uint8_t> body(frame.data() + frameHeaderSize,
                                           frame.size() - frameHeaderSize);
        // The first eight bytes are the signature of a binary property list.
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(body.data()), 8), "bplist00");
        EXPECT_EQ(decodeFrameBody(body), m);
    }
}

TEST(WireFormat, FrameLengthLimits) {
    // Zero is refused and the upper bound is inclusive: 1 << 20, or 1048576, passes and 1048577
    // does not.
    EXPECT_FALSE(frameLengthAllowed(0));
    EXPECT_TRUE(frameLengthAllowed(1));
    EXPECT_TRUE(frameLengthAllowed(1u << 20));
    EXPECT_FALSE(frameLengthAllowed((1u << 20) + 1));
    // The length is big-endian: 0x00100001 is 1048577. That is one above the limit, yet it is
    // returned as it stands, so a reader has to ask frameLengthAllowed separately.
    EXPECT_EQ(frameLength({0x00, 0x10, 0x00, 0x01}), 0x100001u);

    // A message that cannot fit one frame is refused when it is made, not sent to die at the peer.
    Value big(Value::Data(1u << 20, 0xab));
    EXPECT_THROW(encodeFrame(InvokeMessage{1, "put:", {big}, false}), MessageError);
}

TEST(WireFormat, NonMessagesAreRefused) {
    // Builds an invoke message that differs from a complete one in a single key, so that a refusal
    // points to that key. A leading '-' removes the key, anything else sets it: "-id" drops "id",
    // while "id" with "1" turns it into a string. The key must not be empty, because front() is
    // read.
    auto invokeWith = [](std::string key, PlistValue value) {
        PlistDictionary d{{"type", "invoke"},
                          {"id", 1},
                          {"selector", "s:"},
                          {"args", PlistArray{}},
                          {"reply", false}};
        if (key.front() == '-') {
            d.erase(key.substr(1));
        } else {
            d.set(key, std::move(value));
        }
        return PlistValue(d);
    };
    // Puts one value into "args" as the sole argument, leaving the rest of the message intact.
    auto arg = [&](PlistValue v) { return invokeWith("args", PlistArray{std::move(v)}); };
    // The cases go from the root through the top-level keys to single arguments. Types are not
    // converted: 1 is no boolean and "1" no integer. The unsigned maximum, 18446744073709551615,
    // is a valid property list integer but lies above the int64 range.
    const std::vector<std::pair<std::string, PlistValue>> cases = {
        {"array root", PlistValue(PlistArray{})},
        {"string root", PlistValue("invoke")},
        {"no type", invokeWith("-type", {})},
        {"unknown type", invokeWith("type", "call")},
        {"type not a string", invokeWith("type", 1)},
        {"no id", invokeWith("-id", {})},
        {"id not an integer", invokeWith("id", "1")},
        {"id above int64", invokeWith("id", std::numeric_limits<std::uint64_t>::max())},
        {"no selector", invokeWith("-selector", {})},
        {"empty selector", invokeWith("selector", "")},
        {"args not an array", invokeWith("args", PlistDictionary{})},
        {"no reply flag", invokeWith("-reply", {})},
        {"reply flag not a boolean", invokeWith("reply", 1)},
        {"real argument", arg(1.5)},
        {"date argument", arg(PlistDate{0})},
        {"array argument", arg(PlistArray{})},
        {"integer argument above int64", arg(std::numeric_limits<std::uint64_t>::max())},
        {"unmarked dictionary", arg(PlistDictionary{{"x", 1}})},
        {"two markers", arg(PlistDictionary{{"nil", true}, {"object", "A"}})},
        {"nil false", arg(PlistDictionary{{"nil", false}})},
        {"error without code",
         arg(PlistDictionary{{"error", PlistDictionary{{"domain", "D"}, {"description", ""}}}})},
        {"error not a dictionary", arg(PlistDictionary{{"error", "bad"}})},
        {"object without fields", arg(PlistDictionary{{"object", "A"}})},
        {"object with empty class",
         arg(PlistDictionary{{"object", ""}, {"fields", PlistDictionary{}}})},
        {"reply without args", PlistValue(PlistDictionary{{"type", "reply"}, {"id", 1}})},
    };
    for (const auto& [name, plist] : cases) {
        SCOPED_TRACE(name);
        // Each of these must surface as MessageError; another exception type, or a message decoded
        // with defaults, fails the test.
        EXPECT_THROW(decodeMessage(plist), MessageError);
    }
}

TEST(WireFormat, FrameBodiesMustBeBinaryPropertyLists) {
    // A message that would be accepted in binary form, so the XML and truncated variants below
    // fail because of their encoding and not their content.
    PlistValue valid = encodeMessage(ReplyMessage{1, {}});
    std::string xml = valid.toXML();
    EXPECT_THROW(
        decodeFrameBody(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size())),
        MessageError);
    // Starts with the right signature but has no usable structure after it, so checking the
    // signature alone would not be enough.
    std::vector<std::uint8_t> garbage = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
    EXPECT_THROW(decodeFrameBody(garbage), MessageError);
    std::vector<std::uint8_t> binary = valid.toBinary();
    // Half the bytes keep the signature but lose the trailer at the end, which a reader needs to
    // find the objects.
    binary.resize(binary.size() / 2);
    EXPECT_THROW(decodeFrameBody(binary), MessageError);
}

TEST(ArgumentTypes, ObjectTypesTakeNilScalarsDoNot) {
    // The order of these values sets the columns of the table below, with nil last. Two objects of
    // different classes are there to separate object("Thing") from object().
    const Value values[] = {Value(true),
                            Value(1),
                            Value("s"),
                            Value(Value::Data{}),
                            Value(Error{}),
                            Value(thing()),
                            Value(Object{"Other", {}}),
                            Value()};
    struct Case {
        ArgumentType type;
        std::vector<bool> accepts;  // per value above
    };
    // Each row needs one entry per value, since the loop indexes accepts by position. The last
    // column is false for boolean and integer alone; the sixth and seventh show that a named class
    // takes only its own objects, while object() takes either.
    const std::vector<Case> cases = {
        {ArgumentType::boolean(), {true, false, false, false, false, false, false, false}},
        {ArgumentType::integer(), {false, true, false, false, false, false, false, false}},
        {ArgumentType::string(), {false, false, true, false, false, false, false, true}},
        {ArgumentType::data(), {false, false, false, true, false, false, false, true}},
        {ArgumentType::error(), {false, false, false, false, true, false, false, true}},
        {ArgumentType::object("Thing"), {false, false, false, false, false, true, false, true}},
        {ArgumentType::object(), {false, false, false, false, false, true, true, true}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < std::size(values); ++i) {
            SCOPED_TRACE(c.type.name() + " with " + values[i].kindName());
            EXPECT_EQ(c.type.accepts(values[i]), c.accepts[i]);
        }
    }
    // Positions in the text count from 1, and an integer is not taken for a boolean even when it
    // is 1.
    EXPECT_EQ(argumentMismatch({ArgumentType::boolean()}, {Value(1)}),
              "argument 1 should be BOOL, got integer");
    // With too few arguments the message is about the count, as there is no value whose type could
    // be reported.
    EXPECT_EQ(argumentMismatch({ArgumentType::boolean()}, {}), "expected 1 arguments, got 0");
    // A false result means that the arguments fit; here nil stands in for a string.
    EXPECT_FALSE(argumentMismatch({ArgumentType::string()}, {Value()}));
}

TEST(Interfaces, RefuseAmbiguousDescriptions) {
    // An empty interface name, an empty selector and a repeated selector are each refused at
    // construction, so a lookup by selector can have only one answer.
    EXPECT_THROW(Interface("", {}), std::invalid_argument);
    EXPECT_THROW(Interface("P", {Method{"", {}, std::nullopt}}), std::invalid_argument);
    EXPECT_THROW(Interface("P", {Method{"a:", {}, std::nullopt}, Method{"a:", {}, std::nullopt}}),
                 std::invalid_argument);
    Interface p("P", {Method{"a:", {ArgumentType::string()}, std::nullopt}});
    // Asserted because the next line dereferences the pointer.
    ASSERT_NE(p.method("a:"), nullptr);
    EXPECT_FALSE(p.method("a:")->hasReply());
    // An unknown selector gives a null pointer and not an exception, so callers must check before
    // use.
    EXPECT_EQ(p.method("b:"), nullptr);
}

}  // namespace
