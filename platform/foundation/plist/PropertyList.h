#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace platform::foundation {

// Thrown for anything that is not a property list we can read, and for failed file writes.
// Property lists arrive from other processes, so every parse failure ends up here.
class PlistError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PlistValue;

using PlistData = std::vector<std::uint8_t>;
using PlistArray = std::vector<PlistValue>;

// A point in time as property lists store it: seconds since 2001-01-01 00:00:00 UTC.
struct PlistDate {
    double secondsSinceReferenceDate = 0;

    friend bool operator==(const PlistDate&, const PlistDate&) = default;
};

enum class PlistFormat { binary, xml };

// Keys keep the order in which they were first set, because property lists we write must come out
// in the order we built them. Setting an existing key replaces its value in place.
class PlistDictionary {
  public:
    using Entry = std::pair<std::string, PlistValue>;
    using const_iterator = std::vector<Entry>::const_iterator;

    PlistDictionary();
    PlistDictionary(std::initializer_list<Entry> entries);
    PlistDictionary(const PlistDictionary&);
    PlistDictionary(PlistDictionary&&) noexcept;
    PlistDictionary& operator=(const PlistDictionary&);
    PlistDictionary& operator=(PlistDictionary&&) noexcept;
    ~PlistDictionary();

    std::size_t size() const;
    bool empty() const;
    bool contains(std::string_view key) const;

    // nullptr when the key is absent.
    const PlistValue* find(std::string_view key) const;
    PlistValue* find(std::string_view key);

    // Throws PlistError naming the key when it is absent.
    const PlistValue& at(std::string_view key) const;

    // Replaces the value of an existing key where it stands, or appends a new key at the end.
    void set(std::string key, PlistValue value);
    // Returns whether the key was there.
    bool erase(std::string_view key);
    void clear();

    std::vector<std::string> keys() const;

    const_iterator begin() const;
    const_iterator end() const;

    // Dictionaries are equal when they hold the same keys with equal values, in any order.
    friend bool operator==(const PlistDictionary& a, const PlistDictionary& b);

  private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };

    std::size_t position(std::string_view key) const;
    void rebuildIndex();

    std::vector<Entry> entries_;
    // Only big dictionaries (parsed from elsewhere, possibly with many keys) carry an index; the
    // small ones most messages are made of search their few entries.
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
};

// One property-list value: boolean, integer, real, string, data, date, array or dictionary.
// Accessors return nullptr (or nullopt for integers) when the value is of another kind.
class PlistValue {
  public:
    enum class Type { boolean, integer, real, string, data, date, array, dictionary };

    // Nesting deeper than this is refused when parsing and when serialising.
    static constexpr std::size_t maxDepth = 512;

    // An empty dictionary, the usual root of a property list.
    PlistValue();
    PlistValue(bool value);
    template <std::integral T>
    requires(!std::same_as<T, bool>) PlistValue(T value) {
        if constexpr (std::is_signed_v<T>) {
            storage_ = Integer{static_cast<std::uint64_t>(static_cast<std::int64_t>(value)), false};
        } else {
            const auto v = static_cast<std::uint64_t>(value);
            storage_ = Integer{v, v > static_cast<std::uint64_t>(INT64_MAX)};
        }
    }
    PlistValue(double value);
    PlistValue(std::string value);
    PlistValue(std::string_view value);
    PlistValue(const char* value);
    PlistValue(PlistData value);
    PlistValue(PlistDate value);
    PlistValue(PlistArray value);
    PlistValue(PlistDictionary value);

    Type type() const;
    // "boolean", "integer", "real", "string", "data", "date", "array", "dictionary".
    std::string_view typeName() const;
    static std::string_view typeName(Type type);

    bool isBoolean() const { return type() == Type::boolean; }
    bool isInteger() const { return type() == Type::integer; }
    bool isReal() const { return type() == Type::real; }
    bool isString() const { return type() == Type::string; }
    bool isData() const { return type() == Type::data; }
    bool isDate() const { return type() == Type::date; }
    bool isArray() const { return type() == Type::array; }
    bool isDictionary() const { return type() == Type::dictionary; }

    const bool* boolean() const { return std::get_if<bool>(&storage_); }
    const double* real() const { return std::get_if<double>(&storage_); }
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    std::string* string() { return std::get_if<std::string>(&storage_); }
    const PlistData* data() const { return std::get_if<PlistData>(&storage_); }
    PlistData* data() { return std::get_if<PlistData>(&storage_); }
    const PlistDate* date() const { return std::get_if<PlistDate>(&storage_); }
    const PlistArray* array() const { return std::get_if<PlistArray>(&storage_); }
    PlistArray* array() { return std::get_if<PlistArray>(&storage_); }
    const PlistDictionary* dictionary() const { return std::get_if<PlistDictionary>(&storage_); }
    PlistDictionary* dictionary() { return std::get_if<PlistDictionary>(&storage_); }

    // The integer when it is one and fits the asked-for type (a negative value has no uint64,
    // a value above INT64_MAX has no int64).
    std::optional<std::int64_t> int64() const;
    std::optional<std::uint64_t> uint64() const;

    // Shortcut for dictionaries: the value under key, nullptr when absent or not a dictionary.
    const PlistValue* find(std::string_view key) const;

    // Binary ("bplist00") or XML, told apart by the first bytes. Throws PlistError.
    static PlistValue parse(std::span<const std::uint8_t> bytes);
    static PlistValue parse(std::string_view bytes);

    // Throw PlistError when a value nests deeper than maxDepth.
    std::vector<std::uint8_t> toBinary() const;
    std::string toXML() const;

    // Throws PlistError when the file cannot be read or is no property list.
    static PlistValue readFile(const std::filesystem::path& path);
    // Writes a temporary file beside path and renames it over path, so readers see the old or
    // the new contents, never a torn file. Throws PlistError.
    void writeFile(const std::filesystem::path& path, PlistFormat format) const;

    friend bool operator==(const PlistValue& a, const PlistValue& b);

  private:
    // Integers are kept as their 64 bits plus whether they mean an unsigned value above INT64_MAX,
    // so that such values survive a round trip instead of turning negative.
    struct Integer {
        std::uint64_t bits = 0;
        bool isUnsigned = false;
        friend bool operator==(const Integer&, const Integer&) = default;
    };

    std::variant<bool, Integer, double, std::string, PlistData, PlistDate, PlistArray,
                 PlistDictionary>
        storage_;
};

inline std::size_t PlistDictionary::size() const {
    return entries_.size();
}
inline bool PlistDictionary::empty() const {
    return entries_.empty();
}
inline PlistDictionary::const_iterator PlistDictionary::begin() const {
    return entries_.begin();
}
inline PlistDictionary::const_iterator PlistDictionary::end() const {
    return entries_.end();
}

}  // namespace platform::foundation
