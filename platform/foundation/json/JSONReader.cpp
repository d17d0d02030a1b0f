#include "platform/foundation/json/JSONReader.h"

#include <cstring>
#include <mutex>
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
        const bool integral =
            i >= bytes.size() || (bytes[i] != '.' && bytes[i] != 'e' && bytes[i] != 'E');
        if (integral && !digits.empty() && digits[0] != '0' && exceeds64Bits(digits, negative)) {
            out.append(bytes.substr(copied, i - copied));
            out += ".0";
            copied = i;
            changed = true;
        }
        // The rest of the number (fraction, exponent) is no integer of its own.
        while (i < bytes.size() &&
               ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == '.' || bytes[i] == 'e' ||
                bytes[i] == 'E' || bytes[i] == '+' || bytes[i] == '-')) {
            ++i;
        }
        if (i == start) ++i;
    }
    if (!changed) return std::nullopt;
    out.append(bytes.substr(copied));
    return out;
}

// simdjson counts a level when it enters a container's contents, so with its limit at N it
// refuses N nested containers that hold a value. The platform counts containers: 512 nested
// containers are fine whatever they hold, 513 are not. A document that simdjson refuses at N is
// read again with one level more, and then the one case that lets through (an empty container
// one level too deep) is looked for on the tape. Documents that are not that deep pay nothing;
// those far deeper are refused without the second read.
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

// Whether the containers of `bytes` nest deeper than `levels` somewhere, read from the bytes
// (strings skipped). Asked only of documents simdjson found too deep, so that hostile nesting is
// refused after a few hundred bytes of this scan instead of a second parse.
bool bytesNestDeeperThan(std::string_view bytes, std::size_t levels) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        switch (bytes[i]) {
            case '"':
                for (++i; i < bytes.size() && bytes[i] != '"'; ++i) {
                    if (bytes[i] == '\\') ++i;
                }
                break;
            case '[':
            case '{':
                if (++depth > levels) return true;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

// Whether the document opens more than `levels` containers before anything else: white space,
// '[', and '{' with a plain member name and its colon. simdjson learns the depth only in its
// second stage, after the first has gone through all of the bytes, so a hostile document that
// nests a million levels from its start would cost a whole first stage; read in order, as the
// platform's parser reads, it is too deep before anything else could be wrong with it. Names
// with escapes or bytes outside ASCII end the scan, which leaves them to simdjson. Ordinary
// documents end it within their first few bytes.
bool opensDeeperThan(std::string_view bytes, std::size_t levels) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t depth = 0;
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < bytes.size() && space(bytes[i]))
            ++i;
    };
    for (skipSpace(); i < bytes.size(); skipSpace()) {
        const char c = bytes[i++];
        if (c != '[' && c != '{') return false;
        if (++depth > levels) return true;
        if (c == '[') continue;
        skipSpace();
        if (i >= bytes.size() || bytes[i++] != '"') return false;
        for (; i < bytes.size() && bytes[i] != '"'; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == '\\' || byte < 0x20 || byte >= 0x80) return false;
        }
        if (i++ >= bytes.size()) return false;
        skipSpace();
        if (i >= bytes.size() || bytes[i++] != ':') return false;
    }
    return false;
}

// One parser's buffers are kept for the next document (replies, statuses, queues come again
// and again), so that the next parse does not fault its buffers in afresh: one for the whole
// process, up to a document of a size worth keeping, about 2.5 times its size in memory.
// Parses that overlap make parsers of their own. Never destroyed, as pool threads may parse
// while the process exits.
constexpr std::size_t keptCapacity = 8u << 20;

struct SpareParser {
    std::mutex mutex;
    std::unique_ptr<dom::parser> parser;
};

SpareParser& spare() {
    static auto* const spare = new SpareParser;
    return *spare;
}

std::unique_ptr<dom::parser> takeParser() {
    SpareParser& slot = spare();
    std::lock_guard lock(slot.mutex);
    return slot.parser ? std::move(slot.parser) : std::make_unique<dom::parser>();
}

void returnParser(std::unique_ptr<dom::parser> parser) {
    if (!parser || parser->capacity() > keptCapacity) return;
    SpareParser& slot = spare();
    std::lock_guard lock(slot.mutex);
    if (!slot.parser) slot.parser = std::move(parser);
}

}  // namespace

struct JSONDocument::State {
    std::unique_ptr<dom::parser> parser;
    JSONValue::Tape tape{};

    ~State() { returnParser(std::move(parser)); }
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
    state->parser = takeParser();
    dom::parser& parser = *state->parser;
    const auto fail = [&](simdjson::error_code code) -> JSONDocument {
        if (code == simdjson::MEMALLOC) throw std::bad_alloc();
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            "The given data was not valid JSON.", {}, describe(code, maximumDepth));
    };
    // Empty data may come without a buffer at all, which the parser must not be handed.
    if (bytes.empty()) return fail(simdjson::EMPTY);
    if (opensDeeperThan(bytes, maximumDepth)) return fail(simdjson::DEPTH_ERROR);
    const auto read = [&](std::string_view text, std::size_t depth) {
        if (parser.max_depth() != depth || parser.capacity() < text.size()) {
            if (const auto error = parser.allocate(text.size(), depth)) return error;
        }
        dom::element root;
        // The parser copies the bytes into its own padded buffer (the last argument).
        return parser.parse(text.data(), text.size(), true).get(root);
    };
    const auto readWithinDepth = [&](std::string_view text) {
        auto error = read(text, maximumDepth);
        if (error == simdjson::DEPTH_ERROR && !bytesNestDeeperThan(text, maximumDepth + 1)) {
            error = read(text, maximumDepth + 1);
            if (!error && nestsDeeperThan(parser.doc, maximumDepth)) error = simdjson::DEPTH_ERROR;
        }
        return error;
    };
    auto error = readWithinDepth(bytes);
    if (error == simdjson::NUMBER_ERROR) {
        if (const auto widened = widenLongIntegers(bytes)) error = readWithinDepth(*widened);
    }
    if (error) return fail(error);
    state->tape = {parser.doc.tape.get(), parser.doc.string_buf.get()};
    return JSONDocument(std::move(state));
}

}  // namespace platform::foundation
