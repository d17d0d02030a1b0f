#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/json/DecodingError.h"

namespace platform::foundation {

// One value of a parsed JSON document: a small handle into the document, valid while the
// document lives. Cheap to copy.
class JSONValue {
  public:
    enum class Kind { null, boolean, number, string, array, object };
    // How a number was written: an integer that fits 64 signed bits, a larger one that fits 64
    // unsigned bits, or anything else (fractions, exponents, integers beyond 64 bits).
    enum class NumberKind { integer, unsignedInteger, real };

    Kind kind() const noexcept;
    bool isNull() const noexcept { return kind() == Kind::null; }

    // Each of these requires the value to be of its kind.
    bool boolValue() const noexcept;
    std::string_view stringValue() const noexcept;
    NumberKind numberKind() const noexcept;
    std::int64_t integerValue() const noexcept;
    std::uint64_t unsignedValue() const noexcept;
    // Any number, as the nearest double.
    double doubleValue() const noexcept;
    // Elements of an array, members of an object (duplicates included).
    std::size_t count() const noexcept;

    struct Member;
    class ElementIterator;
    class MemberIterator;
    struct Elements;
    struct Members;
    // An array's elements in order.
    Elements elements() const noexcept;
    // An object's members in the order written, duplicates included: readers that look a name
    // up take its first occurrence, as member() does.
    Members members() const noexcept;
    // The value of the first member of this object with the name, if there is one.
    std::optional<JSONValue> member(std::string_view name) const noexcept;

    // The parser's own handle, kept opaque so that its header stays with the reader; only the
    // reader makes and reads it.
    struct Opaque {
        const void* document;
        std::size_t index;
    };
    explicit JSONValue(Opaque opaque) : opaque_(opaque) {}

  private:
    Opaque opaque_;
};

class JSONValue::ElementIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = JSONValue;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = JSONValue;

    JSONValue operator*() const noexcept;
    ElementIterator& operator++() noexcept;
    bool operator==(const ElementIterator& other) const noexcept {
        return opaque_.index == other.opaque_.index;
    }

  private:
    friend class JSONValue;
    explicit ElementIterator(Opaque opaque) : opaque_(opaque) {}
    Opaque opaque_;
};

struct JSONValue::Member {
    std::string_view name;
    JSONValue value;
};

class JSONValue::MemberIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Member;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Member;

    Member operator*() const noexcept;
    MemberIterator& operator++() noexcept;
    bool operator==(const MemberIterator& other) const noexcept {
        return opaque_.index == other.opaque_.index;
    }

  private:
    friend class JSONValue;
    explicit MemberIterator(Opaque opaque) : opaque_(opaque) {}
    Opaque opaque_;
};

struct JSONValue::Elements {
    ElementIterator first, last;
    ElementIterator begin() const noexcept { return first; }
    ElementIterator end() const noexcept { return last; }
};

struct JSONValue::Members {
    MemberIterator first, last;
    MemberIterator begin() const noexcept { return first; }
    MemberIterator end() const noexcept { return last; }
};

// The one strict reader for JSON from outside the process (replies, files, defaults, XPC
// payloads). A document is refused, with DecodingError::Kind::dataCorrupted at the root, when
// it is not exactly one JSON value with optional white space around it: bytes after the value
// (a NUL byte included), more than `maximumDepth` nested arrays and objects, invalid UTF-8,
// unescaped control characters or lone surrogates in strings, numbers beyond the range of a
// double. Integers beyond 64 bits are read as doubles, as the platform's decoder reads them. A
// leading UTF-8 byte-order mark is skipped. Duplicate member names are kept; lookups take the
// first (member()), which is the platform's rule.
class JSONDocument {
  public:
    // 512 levels, the platform decoder's limit.
    static constexpr std::size_t defaultMaximumDepth = 512;

    static JSONDocument parse(std::string_view bytes,
                              std::size_t maximumDepth = defaultMaximumDepth);

    JSONDocument(JSONDocument&&) noexcept;
    JSONDocument& operator=(JSONDocument&&) noexcept;
    ~JSONDocument();

    JSONValue root() const noexcept { return root_; }

  private:
    struct State;
    JSONDocument(std::unique_ptr<State> state, JSONValue root);
    std::unique_ptr<State> state_;
    JSONValue root_;
};

}  // namespace platform::foundation
