/*
 * Builds JSON texts for decoder tests by splicing text into an object the caller supplies, without
 * parsing it. hostileVariants() appends bytes after the object or puts a bad member at its front
 * through withFirstMember(), while withLaterDuplicate() repeats a name at the back. Both splices
 * need a brace to hook onto and throw std::invalid_argument without one.
 */
#include "platform/foundation/json/testing/HostileJSON.h"

#include <stdexcept>

namespace platform::foundation::testing {

namespace {

// `validObject` with `member` inserted as its first member.
std::string withFirstMember(std::string_view validObject, const std::string& member) {
    const auto open = validObject.find('{');
    if (open == std::string_view::npos) throw std::invalid_argument("not an object");
    // A comma is due only when another member follows: `{}` must become `{member}`, since
    // `{member,}` would be refused for its trailing comma and hide the defect under test.
    const bool empty = validObject.find_first_not_of(" \t\r\n", open + 1) ==
                       validObject.find('}', open + 1);
    return std::string(validObject.substr(0, open + 1)) + member + (empty ? "" : ",") +
           std::string(validObject.substr(open + 1));
}

}  // namespace

std::vector<HostileDocument> hostileVariants(std::string_view validObject) {
    const std::string valid(validObject);
    constexpr std::size_t levels = 1'000'000;
    std::string deepObjects;
    // Six bytes a level, five for `{"a":` and one for `}`, plus the innermost `1`.
    deepObjects.reserve(levels * 6 + 1);
    for (std::size_t i = 0; i < levels; ++i)
        deepObjects += "{\"a\":";
    deepObjects += "1" + std::string(levels, '}');
    const std::string deepArrays = std::string(levels, '[') + std::string(levels, ']');
    // Texts with a NUL byte carry explicit lengths (8 and 14), because construction from a plain
    // literal would stop at the NUL.
    return {
        {"a NUL byte and garbage after the document", valid + std::string("\0garbage", 8)},
        {"a NUL byte after the document", valid + std::string(1, '\0')},
        {"bytes after the document", valid + " x"},
        {"a second document after the document", valid + valid},
        {"a million nested objects", withFirstMember(valid, "\"zzDeep\":" + deepObjects)},
        {"a million nested arrays", withFirstMember(valid, "\"zzDeep\":" + deepArrays)},
        {"513 nested arrays", withFirstMember(valid, "\"zzDeep\":" + std::string(513, '[') +
                                                         std::string(513, ']'))},
        {"a number beyond a double", withFirstMember(valid, "\"zzNumber\":1e400")},
        {"an integer of ten thousand digits",
         withFirstMember(valid, "\"zzNumber\":" + std::string(10'000, '9'))},
        {"invalid UTF-8 in a string", withFirstMember(valid, "\"zzText\":\"a\xff\"")},
        {"invalid UTF-8 in a member name", withFirstMember(valid, "\"zz\xc3\x28\":1")},
        {"a lone surrogate", withFirstMember(valid, "\"zzText\":\"\\udc00\"")},
        {"a NUL byte inside a string", withFirstMember(valid, std::string("\"zzText\":\"a\0b\"", 14))},
    };
}

std::string withLaterDuplicate(std::string_view validObject, std::string_view member,
                               std::string_view laterValue) {
    // The comma is written unconditionally, so the object must already have a member: `{"a":1}`
    // with `a` and `2` gives `{"a":1,"a":2}`. `laterValue` is JSON text, so a string brings its
    // own quotes.
    const auto close = validObject.rfind('}');
    if (close == std::string_view::npos) throw std::invalid_argument("not an object");
    return std::string(validObject.substr(0, close)) + ",\"" + std::string(member) +
           "\":" + std::string(laterValue) + std::string(validObject.substr(close));
}

}  // namespace platform::foundation::testing
