#include "platform/foundation/json/JSONReader.h"

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include <simdjson.h>

namespace platform::foundation {

namespace dom = simdjson::dom;

namespace {

std::string describe(simdjson::error_code code, std::size_t maximumDepth) {
    switch (code) {
        case simdjson::DEPTH_ERROR:
            return "Too many nested arrays or dictionaries (more than " +
                   std::to_string(maximumDepth) + " levels).";
        case simdjson::UTF8_ERROR:
            return "The data is not valid UTF-8.";
        case simdjson::NUMBER_ERROR:
            return "A number is malformed or not representable.";
        case simdjson::STRING_ERROR:
        case simdjson::UNCLOSED_STRING:
            return "A string is malformed (a bad escape, a lone surrogate, or no closing quote).";
        case simdjson::UNESCAPED_CHARS:
            return "A string holds an unescaped control character.";
        case simdjson::T_ATOM_ERROR:
        case simdjson::F_ATOM_ERROR:
        case simdjson::N_ATOM_ERROR:
            return "Invalid value.";
        case simdjson::EMPTY:
            return "Unexpected end of file.";
        case simdjson::CAPACITY:
            return "The data is too large.";
        default:
            return "Unexpected character: the data is not one JSON value, or has bytes after it.";
    }
}

// simdjson refuses integers beyond 64 bits, which the platform reads as doubles. Such integers
// are rare, so on a number error the document is read again with each of them written as a
// fraction (a ".0" appended), which simdjson reads as the nearest double. Anything else
// malformed stays malformed.
bool exceeds64Bits(std::string_view digits, bool negative) {
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    if (digits.size() != limit.size()) return digits.size() > limit.size();
    return digits > limit;
}

std::optional<std::string> widenLongIntegers(std::string_view bytes) {
    std::string out;
    bool changed = false;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '"') {
            for (++i; i < bytes.size() && bytes[i] != '"'; ++i) {
                if (bytes[i] == '\\') ++i;
            }
            ++i;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        const bool negative = c == '-';
        if (negative) ++i;
        const std::size_t digitsStart = i;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9')
            ++i;
        const std::string_view digits = bytes.substr(digitsStart, i - digitsStart);
        const bool integral = i >= bytes.size() || (bytes[i] != '.' && bytes[i] != 'e' &&
                                                    bytes[i] != 'E');
        if (integral && !digits.empty() && digits[0] != '0' && exceeds64Bits(digits, negative)) {
            out.append(bytes.substr(copied, i - copied));
            out += ".0";
            copied = i;
            changed = true;
        }
        if (i == start) ++i;
    }
    if (!changed) return std::nullopt;
    out.append(bytes.substr(copied));
    return out;
}

// simdjson counts a level when it enters a container's contents, so with its limit at N it
// refuses N nested containers that hold a value. The platform counts containers: 512 nested
// containers are fine whatever they hold, 513 are not. So simdjson is given one level more, and
// the one case that lets through (an empty container one level too deep) is found on the tape:
// a walk over its structural entries, well under a millisecond for a 5 MB reply.
bool nestsDeeperThan(const dom::document& document, std::size_t maximumDepth) {
    const std::uint64_t* tape = document.tape.get();
    const std::size_t end = tape[0] & 0x00FFFFFFFFFFFFFFu;
    std::size_t depth = 0;
    for (std::size_t i = 1; i < end;) {
        switch (static_cast<char>(tape[i] >> 56)) {
            case '[':
            case '{':
                if (++depth > maximumDepth) return true;
                ++i;
                break;
            case ']':
            case '}':
                --depth;
                ++i;
                break;
            case 'l':
            case 'u':
            case 'd':
                i += 2;  // the number's value takes the next entry
                break;
            default:
                ++i;
        }
    }
    return false;
}

// A parser keeps its buffers for the next document of the same thread, up to a size that is
// worth keeping.
constexpr std::size_t keptCapacity = 16u << 20;
thread_local std::unique_ptr<dom::parser> spareParser;

}  // namespace

struct JSONDocument::State {
    std::unique_ptr<dom::parser> parser;
    JSONValue::Tape tape{};

    ~State() {
        if (parser && parser->capacity() <= keptCapacity && !spareParser) {
            spareParser = std::move(parser);
        }
    }
};

// The root value is the tape's second word, after the root marker.
JSONDocument::JSONDocument(std::unique_ptr<State> state)
    : state_(std::move(state)), root_(&state_->tape, 1) {}
JSONDocument::JSONDocument(JSONDocument&&) noexcept = default;
JSONDocument& JSONDocument::operator=(JSONDocument&&) noexcept = default;
JSONDocument::~JSONDocument() = default;

JSONDocument JSONDocument::parse(std::string_view bytes, std::size_t maximumDepth) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    auto state = std::make_unique<State>();
    state->parser = spareParser ? std::move(spareParser) : std::make_unique<dom::parser>();
    dom::parser& parser = *state->parser;
    const auto fail = [&](simdjson::error_code code) -> JSONDocument {
        if (code == simdjson::MEMALLOC) throw std::bad_alloc();
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            "The given data was not valid JSON.", {},
                            describe(code, maximumDepth));
    };
    const std::size_t parserDepth = maximumDepth + 1;
    if (parser.max_depth() != parserDepth || parser.capacity() < bytes.size()) {
        if (const auto error = parser.allocate(bytes.size(), parserDepth)) return fail(error);
    }
    dom::element root;
    // The parser copies the bytes into its own padded buffer (the last argument).
    auto error = parser.parse(bytes.data(), bytes.size(), true).get(root);
    if (error == simdjson::NUMBER_ERROR) {
        if (const auto widened = widenLongIntegers(bytes)) {
            if (parser.capacity() < widened->size()) {
                if (const auto again = parser.allocate(widened->size(), parserDepth)) {
                    return fail(again);
                }
            }
            error = parser.parse(widened->data(), widened->size(), true).get(root);
        }
    }
    if (error) return fail(error);
    if (bytes.size() > 2 * maximumDepth && nestsDeeperThan(parser.doc, maximumDepth)) {
        return fail(simdjson::DEPTH_ERROR);
    }
    state->tape = {parser.doc.tape.get(), parser.doc.string_buf.get()};
    return JSONDocument(std::move(state));
}

}  // namespace platform::foundation
