/*
 * Answers typed lookups by letting object() search the forced file, the stored file and the
 * registered values in turn, then converting what it finds; a value that does not fit gives zero,
 * false or nullopt. Each file access builds a DomainFile from the folder the environment names at
 * that moment, so no file content is cached here. Writers change the stored layer through
 * DomainFile::modify(), so a forced value goes on hiding what they write. Copies of an object
 * share one State and with it the registered values.
 */
#include "platform/defaults/UserDefaults.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/concurrency/NeverDestroyed.h"
#include "platform/defaults/DefaultsLocations.h"
#include "platform/defaults/DomainFile.h"
#include "platform/foundation/bundle/Bundle.h"
#include "platform/foundation/bundle/ProcessInfo.h"
#include "platform/oslog/NSLog.h"

namespace platform::defaults {

using foundation::PlistArray;
using foundation::PlistData;
using foundation::PlistDate;
using foundation::PlistDictionary;
using foundation::PlistValue;

// Shared by all copies of one UserDefaults. The domain is set in the constructor and not changed
// afterwards, so it is read without the mutex, which guards registered.
struct UserDefaults::State {
    std::string domain;
    mutable std::mutex mutex;
    PlistDictionary registered;
};

namespace {

// An empty bundle identifier counts as none, since it would make a file called just ".plist".
std::string standardDomain() {
    if (auto identifier = foundation::Bundle::main().bundleIdentifier();
        identifier && !identifier->empty())
        return *identifier;
    return foundation::ProcessInfo::processInfo().processName();
}

// The name becomes part of "<name>.plist" in the preferences folder, so a slash would lead into
// another folder and a NUL would cut the path short.
bool usableAsFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Text as the platform's string-to-Boolean reading sees it: the words first, then the numeric
// reading (after blanks, a sign and zeros, a first character of Y, T or 1-9 means true).
bool stringBoolean(std::string_view text) {
    std::string_view trimmed = text;
    while (!trimmed.empty() && isSpace(trimmed.front()))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && isSpace(trimmed.back()))
        trimmed.remove_suffix(1);
    if (equalsIgnoringCase(trimmed, "true") || equalsIgnoringCase(trimmed, "yes")) return true;
    if (equalsIgnoringCase(trimmed, "false") || equalsIgnoringCase(trimmed, "no")) return false;
    // For example "-0012" skips the sign and two zeros and stops at '1', so it is true; "000" runs
    // out of characters and is false; "0.5" stops at '.' and is false as well.
    std::size_t i = 0;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) ++i;
    while (i < trimmed.size() && trimmed[i] == '0')
        ++i;
    if (i == trimmed.size()) return false;
    const char c = trimmed[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Unsigned integers are asked for after int64() has given nothing. Text is read as far as it is a
// number: "12.5px" gives 12.5, and "abc", where strtod() consumes nothing, gives 0. Arrays,
// dictionaries, data and dates give 0.
double numberOf(const PlistValue& value) {
    if (const bool* b = value.boolean()) return *b ? 1 : 0;
    if (auto i = value.int64()) return static_cast<double>(*i);
    if (auto u = value.uint64()) return static_cast<double>(*u);
    if (const double* r = value.real()) return *r;
    if (const std::string* s = value.string()) {
        const char* begin = s->c_str();
        char* end = nullptr;
        const double parsed = std::strtod(begin, &end);
        return end == begin ? 0 : parsed;
    }
    return 0;
}

std::string realText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

UserDefaults::UserDefaults(std::string domain) : state_(std::make_shared<State>()) {
    state_->domain = std::move(domain);
}

UserDefaults& UserDefaults::standard() {
    // The domain is settled on the first call and stays for the life of the process, although the
    // folder it is looked up in may change.
    static concurrency::NeverDestroyed<UserDefaults> defaults{UserDefaults(standardDomain())};
    return *defaults;
}

std::optional<UserDefaults> UserDefaults::withSuiteName(std::optional<std::string_view> suiteName) {
    // This returns a copy that shares State with standard(), so defaults registered through either
    // are seen by both.
    if (!suiteName) return standard();
    if (*suiteName == "NSGlobalDomain" || !usableAsFileName(*suiteName)) return std::nullopt;
    if (*suiteName == standard().domain()) {
        oslog::NSLog(
            "Using your own bundle identifier as an NSUserDefaults suite name does not make sense "
            "and will not work.");
        return standard();
    }
    // Each call makes a new State: two objects for the same suite share the file but not the
    // values registered on them.
    return UserDefaults(std::string(*suiteName));
}

const std::string& UserDefaults::domain() const {
    return state_->domain;
}

std::filesystem::path UserDefaults::path() const {
    return DomainFile(DefaultsLocations::preferencesDirectory(), domain()).path();
}

PlistDictionary UserDefaults::stored() const {
    return DomainFile(DefaultsLocations::preferencesDirectory(), domain()).read();
}

PlistDictionary UserDefaults::forced() const {
    return DomainFile(DefaultsLocations::managedPreferencesDirectory(), domain()).read();
}

PlistDictionary UserDefaults::registered() const {
    std::lock_guard lock(state_->mutex);
    return state_->registered;
}

std::optional<PlistValue> UserDefaults::object(std::string_view key) const {
    // The dictionary is named in the if statement so that it outlives the pointer into it until
    // the value is copied out. A forced hit returns without reading the stored file.
    if (const PlistDictionary managed = forced(); const PlistValue* value = managed.find(key))
        return *value;
    if (const PlistDictionary own = stored(); const PlistValue* value = own.find(key))
        return *value;
    // The mutex is taken after both file reads, so threads do not wait for each other's disk
    // access.
    std::lock_guard lock(state_->mutex);
    if (const PlistValue* value = state_->registered.find(key)) return *value;
    return std::nullopt;
}

bool UserDefaults::booleanReading(const PlistValue& value) {
    if (const bool* b = value.boolean()) return *b;
    // Text must not take this numeric path, where "yes" would read as 0. The two readings do
    // differ: the real 0.5 is true, while the string "0.5" is false by stringBoolean().
    if (value.isInteger() || value.isReal()) return numberOf(value) != 0;
    if (const std::string* s = value.string()) return stringBoolean(*s);
    return false;
}

bool UserDefaults::boolean(std::string_view key) const {
    const auto value = object(key);
    return value && booleanReading(*value);
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    const auto value = object(key);
    if (!value) return 0;
    if (auto i = value->int64()) return *i;
    if (value->string()) {
        // Leading blanks, a sign and digits, like the platform's integer reading of text.
        std::string_view text = *value->string();
        while (!text.empty() && isSpace(text.front()))
            text.remove_prefix(1);
        // from_chars() accepts a minus sign but no plus, so the plus is removed first: " +42abc"
        // gives 42. Text without leading digits, or a number beyond 64 bits, leaves parsed at 0.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        std::int64_t parsed = 0;
        std::from_chars(text.data(), text.data() + text.size(), parsed);
        return parsed;
    }
    // Booleans, reals and unsigned integers too large for int64 arrive here; other kinds give 0.
    const double number = numberOf(*value);
    if (std::isnan(number)) return 0;
    // Casting a double outside the int64 range is undefined, so the ends are clamped first. The
    // bound is 2^63, because INT64_MAX itself has no exact double. 1e19 gives INT64_MAX, and -2.9
    // passes through to be cut to -2.
    if (number >= 9.2233720368547758e18) return INT64_MAX;
    if (number <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<std::int64_t>(number);
}

double UserDefaults::real(std::string_view key) const {
    const auto value = object(key);
    return value ? numberOf(*value) : 0;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (const std::string* s = value->string()) return *s;
    // A Boolean is written as a digit, not a word, so that it reads back the same through
    // boolean() and integer().
    if (const bool* b = value->boolean()) return *b ? "1" : "0";
    if (auto i = value->int64()) return std::to_string(*i);
    if (auto u = value->uint64()) return std::to_string(*u);
    if (const double* r = value->real()) return realText(*r);
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(std::string_view key) const {
    const auto value = object(key);
    if (!value || !value->array()) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(value->array()->size());
    for (const PlistValue& element : *value->array()) {
        // One element of another kind refuses the whole array, whereas an empty array gives an
        // empty vector and not nullopt.
        if (!element.string()) return std::nullopt;
        strings.push_back(*element.string());
    }
    return strings;
}

std::optional<PlistArray> UserDefaults::array(std::string_view key) const {
    // object() has already made a copy, so value is left non-const and its contents are moved out
    // instead of copied again; dictionary() and data() do the same.
    auto value = object(key);
    if (!value || !value->array()) return std::nullopt;
    return std::move(*value->array());
}

std::optional<PlistDictionary> UserDefaults::dictionary(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->dictionary()) return std::nullopt;
    return std::move(*value->dictionary());
}

std::optional<PlistData> UserDefaults::data(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->data()) return std::nullopt;
    return std::move(*value->data());
}

std::optional<PlistDate> UserDefaults::date(std::string_view key) const {
    const auto value = object(key);
    if (!value || !value->date()) return std::nullopt;
    return *value->date();
}

PlistDictionary UserDefaults::dictionaryRepresentation() const {
    // Layers are laid down from weakest to strongest, the reverse of the search in object(), so
    // both agree: a key registered as 1, stored as 2 and forced as 3 ends as 3.
    PlistDictionary all = registered();
    for (const auto& [key, value] : stored())
        all.set(key, value);
    for (const auto& [key, value] : forced())
        all.set(key, value);
    return all;
}

void UserDefaults::set(std::string_view key, PlistValue value) {
    // The result of modify() is dropped, so a failed write shows up in the log and not to the
    // caller. The callback returns true even for an equal value, which rewrites the file.
    DomainFile(DefaultsLocations::preferencesDirectory(), domain())
        .modify([&](PlistDictionary& dict) {
            dict.set(std::string(key), std::move(value));
            return true;
        });
}

void UserDefaults::removeObject(std::string_view key) {
    DomainFile(DefaultsLocations::preferencesDirectory(), domain())
        .modify([&](PlistDictionary& dict) { return dict.erase(key); });
}

void UserDefaults::update(
    std::string_view key,
    const std::function<std::optional<PlistValue>(const PlistValue* stored)>& change) {
    DomainFile(DefaultsLocations::preferencesDirectory(), domain())
        .modify([&](PlistDictionary& dict) {
            // The pointer given to change leads into dict, so the new value is complete before
            // dict is altered. A nullopt for a key that is not stored erases nothing.
            std::optional<PlistValue> next = change(dict.find(key));
            if (next) {
                dict.set(std::string(key), std::move(*next));
                return true;
            }
            return dict.erase(key);
        });
}

bool UserDefaults::objectIsForced(std::string_view key) const {
    return forced().contains(key);
}

void UserDefaults::registerDefaults(const PlistDictionary& defaults) {
    // Registrations add up: a later one replaces the keys it names and leaves the others.
    std::lock_guard lock(state_->mutex);
    for (const auto& [key, value] : defaults)
        state_->registered.set(key, value);
}

}  // namespace platform::defaults
