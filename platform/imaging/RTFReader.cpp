#include "platform/imaging/RTFReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/foundation/text/UTF16.h"

namespace platform::imaging {

namespace {

using foundation::appendUTF8;

// Windows-1252 in 0x80–0x9F; the five unassigned bytes keep their C1 code points.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80–0x9F the byte value is the code point: 0xE9 gives U+00E9, while 0x93 reads entry 19
// of the table and gives U+201C.
char32_t fromCp1252(std::uint8_t byte) {
    return byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : char32_t(byte);
}

// Destinations whose contents are not body text.
bool isSkippedDestination(std::string_view word) {
    static constexpr std::string_view kSkipped[] = {
        "author",
        "buptim",
        "colortbl",
        "comment",
        "company",
        "creatim",
        "datastore",
        "doccomm",
        "falt",
        "fldinst",
        "fonttbl",
        "footer",
        "footerf",
        "footerl",
        "footerr",
        "footnote",
        "ftncn",
        "ftnsep",
        "ftnsepc",
        "generator",
        "header",
        "headerf",
        "headerl",
        "headerr",
        "info",
        "keywords",
        "latentstyles",
        "listoverridetable",
        "listtable",
        "nonshppict",
        "object",
        "objdata",
        "operator",
        "pict",
        "pntxta",
        "pntxtb",
        "printim",
        "private",
        "revtbl",
        "revtim",
        "rsidtbl",
        "stylesheet",
        "subject",
        "template",
        "themedata",
        "title",
        "xe",
        "tc",
        "bkmkstart",
        "bkmkend",
        "filetbl",
        "pgdsctbl",
        "colorschememapping",
        "xmlnstbl",
        "mmathPr",
        "userprops",
        "wgrffmtfilter",
    };
    return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

struct Special {
    std::string_view word;
    char32_t character;
};
// Table structure survives as separators: a two-cell row written a\cell b\cell\row reads as
// "a\tb\t\n".
constexpr Special kSpecials[] = {
    {"par", U'\n'},        {"sect", U'\n'},     {"line", U'\n'},     {"row", U'\n'},
    {"page", U'\n'},       {"tab", U'\t'},      {"cell", U'\t'},     {"emdash", 0x2014},
    {"endash", 0x2013},    {"emspace", 0x2003}, {"enspace", 0x2002}, {"qmspace", 0x2005},
    {"bullet", 0x2022},    {"lquote", 0x2018},  {"rquote", 0x2019},  {"ldblquote", 0x201C},
    {"rdblquote", 0x201D}, {"zwj", 0x200D},     {"zwnj", 0x200C},    {"ltrmark", 0x200E},
    {"rtlmark", 0x200F},   {"zwbo", 0x200B},    {"zwnbo", 0xFEFF},
};

class Parser {
  public:
    explicit Parser(std::span<const std::uint8_t> in) : in_(in) {}

    std::optional<std::string> run() {
        std::size_t start = 0;
        while (start < in_.size() && (in_[start] == ' ' || in_[start] == '\t' ||
                                      in_[start] == '\r' || in_[start] == '\n')) {
            ++start;
        }
        constexpr std::string_view magic = "{\\rtf";
        if (in_.size() - start < magic.size() ||
            std::memcmp(in_.data() + start, magic.data(), magic.size()) != 0) {
            return std::nullopt;
        }
        // Parsing starts at the brace itself, so the first token pushes the outer group. From then
        // on stack_ is non-empty until run returns, which is what lets the other methods call
        // stack_.back() unchecked.
        pos_ = start;
        while (pos_ < in_.size()) {
            const std::uint8_t c = in_[pos_];
            if (c == '{') {
                ++pos_;
                endSkipRun();
                if (stack_.size() >= RTFReader::maxDepth) return std::nullopt;
                // A child starts with its parent's skip and uc, so what is nested in a skipped
                // destination stays silent, and popping brings the parent's values back.
                stack_.push_back(stack_.empty() ? Group{} : stack_.back());
                // Cleared in the copy, or a group nested inside an attachment would leave a mark
                // of its own when it closes.
                stack_.back().attachment = false;
            } else if (c == '}') {
                ++pos_;
                endSkipRun();
                if (stack_.empty()) return std::nullopt;
                bool attachment = stack_.back().attachment;
                stack_.pop_back();
                if (attachment) attachmentPending_ = true;
                if (stack_.empty()) {
                    finishText();
                    return std::move(out_);
                }
            } else if (c == '\\') {
                ++pos_;
                if (!controlSequence()) return std::nullopt;
            } else if (c == '\r' || c == '\n' || c == 0) {
                ++pos_;
            } else {
                ++pos_;
                if (consumeSkipUnit() || stack_.back().skip) continue;
                emit(fromCp1252(c));
            }
        }
        return std::nullopt;  // the outer group never closed
    }

  private:
    struct Group {
        bool skip = false;
        bool attachment = false;  // an embedded file's group: its place shows one mark
        std::int64_t uc = 1;
    };

    // After \uN, the next `uc` characters are the fallback for readers without Unicode; a
    // brace ends the fallback early.
    bool consumeSkipUnit() {
        if (fallbackToSkip_ <= 0) return false;
        --fallbackToSkip_;
        return true;
    }
    void endSkipRun() { fallbackToSkip_ = 0; }

    bool controlSequence() {
        if (pos_ >= in_.size()) return false;
        const std::uint8_t c = in_[pos_];
        if (std::isalpha(c) != 0 && c < 0x80) return controlWord();
        ++pos_;
        if (c == '\'') {
            // \'e9 gives 14 * 16 + 9 = 233. When a digit is bad, that byte is not consumed, so the
            // main loop reads it as an ordinary token.
            int value = 0;
            for (int i = 0; i < 2; ++i) {
                int digit = pos_ < in_.size() ? hexDigit(in_[pos_]) : -1;
                if (digit < 0) return true;  // a broken escape stands for nothing
                value = value * 16 + digit;
                ++pos_;
            }
            if (consumeSkipUnit() || stack_.back().skip) return true;
            emit(fromCp1252(static_cast<std::uint8_t>(value)));
            return true;
        }
        if (consumeSkipUnit()) return true;
        switch (c) {
            case '*':
                stack_.back().skip = true;
                break;
            case '\\':
            case '{':
            case '}':
                if (!stack_.back().skip) emit(c);
                break;
            case '~':
                if (!stack_.back().skip) emit(0x00A0);
                break;
            case '_':
                if (!stack_.back().skip) emit(0x2011);
                break;
            // A backslash before a line break is a paragraph break, unlike the bare line break
            // that run drops. After a backslash, "\r\n" therefore gives one newline: the "\n" is
            // the bare one.
            case '\r':
            case '\n':
                if (!stack_.back().skip) emit(U'\n');
                break;
            default:
                break;  // \- (optional hyphen), \| and \: show nothing
        }
        return true;
    }

    bool controlWord() {
        std::string word;
        while (pos_ < in_.size() && in_[pos_] < 0x80 && std::isalpha(in_[pos_]) != 0) {
            if (word.size() < 32) word += static_cast<char>(in_[pos_]);
            ++pos_;
        }
        bool hasParameter = false;
        bool negative = false;
        std::int64_t parameter = 0;
        // A minus sign belongs to the number only when a digit follows; otherwise it stays in the
        // input as text.
        if (pos_ + 1 < in_.size() && in_[pos_] == '-' && std::isdigit(in_[pos_ + 1]) != 0) {
            negative = true;
            ++pos_;
        }
        // Growth stops at 10^12, so the value stays below 10^13 and cannot overflow, yet the
        // remaining digits are still consumed.
        while (pos_ < in_.size() && std::isdigit(in_[pos_]) != 0) {
            hasParameter = true;
            // Saturate: a parameter far out of range means the same as a large one.
            if (parameter < 1'000'000'000'000LL) parameter = parameter * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        if (negative) parameter = -parameter;
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;

        // Handled before the skip test because raw data usually sits in skipped picture groups,
        // where a stray brace byte would unbalance the stack. The jump is capped at the end of
        // input, and word and data together use one fallback unit.
        if (word == "bin") {
            // Raw bytes follow; they may hold braces and backslashes, so they are jumped over.
            std::int64_t count = std::max<std::int64_t>(parameter, 0);
            pos_ += static_cast<std::size_t>(
                std::min<std::int64_t>(count, static_cast<std::int64_t>(in_.size() - pos_)));
            consumeSkipUnit();
            return true;
        }
        if (consumeSkipUnit()) return true;
        Group& group = stack_.back();
        if (word == "uc") {
            group.uc = hasParameter ? std::clamp<std::int64_t>(parameter, 0, 1 << 20) : 1;
            return true;
        }
        if (group.skip) return true;
        // The group's own contents are dropped; the flag makes its closing brace set
        // attachmentPending_, and the next character written becomes U+FFFC.
        if (word == "NeXTGraphic") {
            group.skip = true;
            group.attachment = true;
            return true;
        }
        if (isSkippedDestination(word)) {
            group.skip = true;
            return true;
        }
        if (word == "u" && hasParameter) {
            std::int64_t unit = parameter < 0 ? parameter + 65536 : parameter;
            emitUTF16(unit >= 0 && unit <= 0xFFFF ? static_cast<char32_t>(unit) : 0xFFFD);
            fallbackToSkip_ = group.uc;
            return true;
        }
        for (const auto& special : kSpecials) {
            if (special.word == word) {
                emit(special.character);
                return true;
            }
        }
        return true;  // formatting and everything else we do not render
    }

    static int hexDigit(std::uint8_t c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    void emitUTF16(char32_t unit) {
        if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_ != 0) {
            // 0xD83D then 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            char32_t cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
            highSurrogate_ = 0;
            emitCodePoint(cp);
            return;
        }
        flushSurrogate();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            highSurrogate_ = unit;
            return;
        }
        emit(unit);
    }

    // A character that arrives here ends the wait for a low half, and the stranded high half comes
    // out first as U+FFFD.
    void emit(char32_t cp) {
        flushSurrogate();
        emitCodePoint(cp);
    }

    void emitCodePoint(char32_t cp) {
        if (attachmentPending_) {
            // The character written after an embedded file's group is its placeholder.
            attachmentPending_ = false;
            appendUTF8(out_, 0xFFFC);
            return;
        }
        appendUTF8(out_, cp);
    }

    void flushSurrogate() {
        if (highSurrogate_ == 0) return;
        highSurrogate_ = 0;
        emitCodePoint(0xFFFD);
    }

    // Settles what was still waiting for a next character when the outer group closes: a lone high
    // surrogate, or an attachment that was the last thing in the document.
    void finishText() {
        flushSurrogate();
        if (attachmentPending_) {
            attachmentPending_ = false;
            appendUTF8(out_, 0xFFFC);
        }
    }

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::vector<Group> stack_;
    std::string out_;
    std::int64_t fallbackToSkip_ = 0;
    char32_t highSurrogate_ = 0;
    bool attachmentPending_ = false;
};

}  // namespace

std::optional<std::string> RTFReader::plainText(std::span<const std::uint8_t> bytes) {
    return Parser(bytes).run();
}

std::optional<std::string> RTFReader::plainText(std::string_view bytes) {
    return plainText(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::string> rtfPlainText(std::span<const std::uint8_t> bytes) {
    return RTFReader::plainText(bytes);
}

std::optional<std::string> rtfPlainText(std::string_view bytes) {
    return RTFReader::plainText(bytes);
}

}  // namespace platform::imaging
