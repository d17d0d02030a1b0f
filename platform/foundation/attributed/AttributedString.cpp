/*
 * Stores UTF-8 text beside a list of attribute segments that hold lengths, not offsets, so
 * positions are found by adding up from the start. Attribute edits check the range, split segments
 * at both ends, change those in between and coalesce, which restores the rule that neighbours
 * differ. UTF-16 conversions walk the text and count units at lead bytes only.
 */
#include "platform/foundation/attributed/AttributedString.h"

#include "platform/foundation/text/UTF16.h"

#include <stdexcept>

namespace platform::foundation {

namespace {

// Continuation bytes have the form 10xxxxxx. In "é" (C3 A9), C3 masks to C0 and A9 to 80, so only
// the second is one.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// UTF-16 units of the scalar whose UTF-8 form starts with `lead`.
std::int64_t utf16Units(char lead) {
    // Four-byte scalars need a surrogate pair. Without the cast, a signed char would be negative
    // and never reach 0xF0.
    return (static_cast<unsigned char>(lead) >= 0xF0) ? 2 : 1;
}

}  // namespace

AttributedString::AttributedString(std::string_view text, AttributeContainer attributes)
    : text_(validUTF8(text)) {
    // The size is taken after validation, which can lengthen the text: "a\xff" becomes 4 bytes.
    // Empty text gets no segment, so its attributes are dropped.
    if (!text_.empty()) segments_.push_back(Segment{text_.size(), std::move(attributes)});
}

std::int64_t AttributedString::utf16Length() const {
    std::int64_t units = 0;
    for (const char c : text_) {
        if (!isContinuationByte(c)) units += utf16Units(c);
    }
    return units;
}

std::vector<AttributedString::Run> AttributedString::runs() const {
    std::vector<Run> result;
    result.reserve(segments_.size());
    visitRuns([&](const Range& range, const AttributeContainer& attributes) { result.push_back(Run{range, attributes}); });
    return result;
}

AttributeContainer AttributedString::attributes(Index index) const {
    Index position = 0;
    for (const Segment& segment : segments_) {
        if (index < position + segment.length) return segment.attributes;
        position += segment.length;
    }
    throw std::out_of_range("attributed string index past the end");
}

std::optional<AttributedString::Range> AttributedString::range(NSRange utf16) const {
    if (utf16.location < 0 || utf16.length < 0 || utf16.location == NSRange::notFound) {
        return std::nullopt;
    }
    const std::int64_t lowerUnits = utf16.location;
    const std::int64_t upperUnits = utf16.location + utf16.length;
    std::optional<Index> lower;
    std::optional<Index> upper;
    std::int64_t units = 0;
    // Runs up to and including size(), so that a range can end at the end of the text. With an
    // emoji first, units jump from 0 to 2, so a bound of 1 is never met and the result is empty.
    for (Index i = 0; i <= text_.size(); ++i) {
        if (i < text_.size() && isContinuationByte(text_[i])) continue;
        if (units == lowerUnits) lower = i;
        if (units == upperUnits) {
            upper = i;
            break;
        }
        if (units > upperUnits || i == text_.size()) break;
        units += utf16Units(text_[i]);
    }
    if (!lower || !upper) return std::nullopt;
    return Range{*lower, *upper};
}

NSRange AttributedString::nsRange(Range range) const {
    checkRange(range);
    std::int64_t location = 0;
    std::int64_t length = 0;
    // One pass fills both counts: units before the lower bound go to the location, the rest to the
    // length.
    for (Index i = 0; i < range.upper; ++i) {
        if (isContinuationByte(text_[i])) continue;
        (i < range.lower ? location : length) += utf16Units(text_[i]);
    }
    return NSRange{location, length};
}

bool AttributedString::isBoundary(Index index) const {
    return index == text_.size() || (index < text_.size() && !isContinuationByte(text_[index]));
}

// Called before any split, so a refused range leaves the string unchanged.
void AttributedString::checkRange(Range range) const {
    if (range.lower > range.upper || range.upper > text_.size() || !isBoundary(range.lower) ||
        !isBoundary(range.upper)) {
        throw std::out_of_range("attributed string range outside the text or inside a character");
    }
}

// With lengths 7 and 4, index 3 gives 3, 4, 4 and returns 1. The end of the text returns
// segments_.size(), usable as an exclusive bound.
std::size_t AttributedString::splitAt(Index index) {
    Index position = 0;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (position == index) return i;
        if (index < position + segments_[i].length) {
            const std::size_t before = index - position;
            Segment tail{segments_[i].length - before, segments_[i].attributes};
            segments_[i].length = before;
            segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
            return i + 1;
        }
        position += segments_[i].length;
    }
    return segments_.size();
}

void AttributedString::coalesce() {
    std::vector<Segment> merged;
    for (Segment& segment : segments_) {
        if (segment.length == 0) continue;
        if (!merged.empty() && merged.back().attributes == segment.attributes) {
            merged.back().length += segment.length;
        } else {
            merged.push_back(std::move(segment));
        }
    }
    segments_ = std::move(merged);
}

void AttributedString::mergeAttributes(const AttributeContainer& attributes, Range range,
                                       AttributeContainer::MergePolicy policy) {
    checkRange(range);
    if (range.empty()) return;
    const std::size_t first = splitAt(range.lower);
    // The lower end is split first: this second split inserts behind `first`, which therefore
    // stays valid.
    const std::size_t end = splitAt(range.upper);
    for (std::size_t i = first; i < end; ++i)
        segments_[i].attributes.merge(attributes, policy);
    coalesce();
}

void AttributedString::setAttributes(const AttributeContainer& attributes, Range range) {
    checkRange(range);
    if (range.empty()) return;
    const std::size_t first = splitAt(range.lower);
    const std::size_t end = splitAt(range.upper);
    for (std::size_t i = first; i < end; ++i)
        segments_[i].attributes = attributes;
    coalesce();
}

void AttributedString::append(const AttributedString& other) {
    text_ += other.text_;
    segments_.insert(segments_.end(), other.segments_.begin(), other.segments_.end());
    // Joins equal attributes at the seam, so "ab" plus "c" equals "abc".
    coalesce();
}

bool operator==(const AttributedString& a, const AttributedString& b) {
    // Comparing segments works only because coalescing leaves one possible list for given
    // attributes.
    return a.text_ == b.text_ && a.segments_ == b.segments_;
}

}  // namespace platform::foundation
