#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/json/DecodingError.h"

namespace platform::foundation {

// One value of a parsed JSON document: a small handle into the document, valid while the
// document lives. Cheap to copy.
//
// The accessors read the parser's tape directly, inline, because decoding a large reply calls
// them millions of times. The tape is simdjson's documented layout: one 64-bit word per value
// (its type character in the top byte, a payload below), numbers followed by a word holding
// their value, strings as an offset into a buffer where a 32-bit length precedes the bytes,
// arrays and objects as an opening word whose payload holds the element count (24 bits,
// saturated) and the index just past the closing word.
class JSONValue {
  public:
    enum class Kind { null, boolean, number, string, array, object };
    // How a number was written: an integer that fits 64 signed bits, a larger one that fits 64
    // unsigned bits, or anything else (fractions, exponents, integers beyond 64 bits).
    enum class NumberKind { integer, unsignedInteger, real };

    // Where a document's tape and strings are; the reader makes one per document.
    struct Tape {
        const std::uint64_t* words;
        const std::uint8_t* strings;
    };
    JSONValue(const Tape* tape, std::size_t index) noexcept : tape_(tape), index_(index) {}

    Kind kind() const noexcept {
        switch (type()) {
            case '[':
                return Kind::array;
            case '{':
                return Kind::object;
            case '"':
                return Kind::string;
            case 't':
            case 'f':
                return Kind::boolean;
            case 'n':
                return Kind::null;
            default:
                return Kind::number;
        }
    }
    bool isNull() const noexcept { return type() == 'n'; }

    // Each of these requires the value to be of its kind.
    bool boolValue() const noexcept { return type() == 't'; }
    std::string_view stringValue() const noexcept {
        const std::uint8_t* at = tape_->strings + payload();
        std::uint32_t length;
        std::memcpy(&length, at, sizeof length);
        return {reinterpret_cast<const char*>(at + sizeof length), length};
    }
    NumberKind numberKind() const noexcept {
        switch (type()) {
            case 'l':
                return NumberKind::integer;
            case 'u':
                return NumberKind::unsignedInteger;
            default:
                return NumberKind::real;
        }
    }
    std::int64_t integerValue() const noexcept { return numberWord<std::int64_t>(); }
    std::uint64_t unsignedValue() const noexcept { return numberWord<std::uint64_t>(); }
    // Any number, as the nearest double.
    double doubleValue() const noexcept {
        switch (type()) {
            case 'l':
                return static_cast<double>(integerValue());
            case 'u':
                return static_cast<double>(unsignedValue());
            default:
                return numberWord<double>();
        }
    }
    // Elements of an array, members of an object (duplicates included).
    std::size_t count() const noexcept {
        if (type() != '[' && type() != '{') return 0;
        const std::size_t counted = (payload() >> 32) & 0xFFFFFF;
        if (counted < 0xFFFFFF) return counted;
        std::size_t n = 0;  // more than the tape's 24 bits hold: count them
        for (std::size_t i = index_ + 1; i + 1 < closing(); i = after(i))
            ++n;
        return type() == '{' ? n / 2 : n;
    }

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

  private:
    char type() const noexcept { return static_cast<char>(tape_->words[index_] >> 56); }
    std::uint64_t payload() const noexcept {
        return tape_->words[index_] & 0x00FFFFFFFFFFFFFFu;
    }
    // The index of an array's or object's closing word.
    std::size_t closing() const noexcept { return (payload() & 0xFFFFFFFFu) - 1; }
    template <class T>
    T numberWord() const noexcept {
        T value;
        std::memcpy(&value, &tape_->words[index_ + 1], sizeof value);
        return value;
    }
    // The index of the value after the one at `index`.
    std::size_t after(std::size_t index) const noexcept {
        const std::uint64_t word = tape_->words[index];
        switch (static_cast<char>(word >> 56)) {
            case '[':
            case '{':
                return word & 0xFFFFFFFFu;
            case 'l':
            case 'u':
            case 'd':
                return index + 2;
            default:
                return index + 1;
        }
    }

    const Tape* tape_;
    std::size_t index_;
};

struct JSONValue::Member {
    std::string_view name;
    JSONValue value;
};

class JSONValue::ElementIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = JSONValue;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = JSONValue;

    JSONValue operator*() const noexcept { return value_; }
    ElementIterator& operator++() noexcept {
        value_.index_ = value_.after(value_.index_);
        return *this;
    }
    bool operator==(const ElementIterator& other) const noexcept {
        return value_.index_ == other.value_.index_;
    }

  private:
    friend class JSONValue;
    explicit ElementIterator(JSONValue value) : value_(value) {}
    JSONValue value_;
};

class JSONValue::MemberIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Member;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Member;

    // `key_` is at the member's name; its value follows.
    Member operator*() const noexcept {
        return {key_.stringValue(), JSONValue(key_.tape_, key_.index_ + 1)};
    }
    MemberIterator& operator++() noexcept {
        key_.index_ = key_.after(key_.index_ + 1);
        return *this;
    }
    bool operator==(const MemberIterator& other) const noexcept {
        return key_.index_ == other.key_.index_;
    }

  private:
    friend class JSONValue;
    explicit MemberIterator(JSONValue key) : key_(key) {}
    JSONValue key_;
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

inline JSONValue::Elements JSONValue::elements() const noexcept {
    return {ElementIterator(JSONValue(tape_, index_ + 1)),
            ElementIterator(JSONValue(tape_, closing()))};
}

inline JSONValue::Members JSONValue::members() const noexcept {
    return {MemberIterator(JSONValue(tape_, index_ + 1)),
            MemberIterator(JSONValue(tape_, closing()))};
}

inline std::optional<JSONValue> JSONValue::member(std::string_view name) const noexcept {
    for (const Member m : members()) {
        if (m.name == name) return m.value;
    }
    return std::nullopt;
}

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
    explicit JSONDocument(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    JSONValue root_;
};

}  // namespace platform::foundation
