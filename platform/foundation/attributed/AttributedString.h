#pragma once

#include "platform/foundation/attributed/AttributeContainer.h"
#include "platform/foundation/text/NSRange.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// Text with attributes on runs of it, the value type that search marking and the views share.
// Positions are UTF-8 byte offsets into string(), always on a Unicode-scalar boundary, so a run
// can start or end between a base letter and its combining mark but never inside a scalar.
class AttributedString {
  public:
    using Index = std::size_t;
    struct Range {
        Index lower = 0;
        Index upper = 0;
        bool empty() const { return lower == upper; }
        friend bool operator==(const Range&, const Range&) = default;
    };
    struct Run {
        Range range;
        AttributeContainer attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    // Malformed UTF-8 is stored with U+FFFD in place of each bad sequence.
    explicit AttributedString(std::string_view text, AttributeContainer attributes = {});

    // The characters, as NSAttributedString's `string` gives them.
    const std::string& string() const { return text_; }
    bool empty() const { return text_.empty(); }
    Range fullRange() const { return Range{0, text_.size()}; }
    // The number of UTF-16 units, the length that NSRanges over this text count against.
    std::int64_t utf16Length() const;

    // Maximal runs of equal attributes, in order, covering the whole text; none for "".
    std::vector<Run> runs() const;
    // The same runs, handed to `visit` one by one without a list of copies: a list of rows
    // reads thousands of texts this way.
    template <class Visit>
    void visitRuns(Visit&& visit) const {
        Index position = 0;
        for (const Segment& segment : segments_) {
            visit(Range{position, position + segment.length}, segment.attributes);
            position += segment.length;
        }
    }
    // The attributes of the character at `index`; throws std::out_of_range at or past the end.
    AttributeContainer attributes(Index index) const;

    // Range(nsRange, in: attributedString): the range of the UTF-16 units `utf16`, or nothing when
    // it reaches past the text or either end falls inside a surrogate pair.
    std::optional<Range> range(NSRange utf16) const;
    // The UTF-16 units of `range`; throws std::out_of_range for an invalid range.
    NSRange nsRange(Range range) const;

    // Both throw std::out_of_range for a range past the end or not on scalar boundaries.
    void mergeAttributes(
        const AttributeContainer& attributes, Range range,
        AttributeContainer::MergePolicy policy = AttributeContainer::MergePolicy::keepNew);
    void setAttributes(const AttributeContainer& attributes, Range range);
    void mergeAttributes(
        const AttributeContainer& attributes,
        AttributeContainer::MergePolicy policy = AttributeContainer::MergePolicy::keepNew) {
        mergeAttributes(attributes, fullRange(), policy);
    }

    void append(const AttributedString& other);

    // Equal texts with equal attributes at every position.
    friend bool operator==(const AttributedString& a, const AttributedString& b);

  private:
    struct Segment {
        std::size_t length;
        AttributeContainer attributes;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    void checkRange(Range range) const;
    bool isBoundary(Index index) const;
    // Splits segments so that `index` starts one; returns that segment's position.
    std::size_t splitAt(Index index);
    void coalesce();

    std::string text_;
    // Lengths add up to text_.size(); neighbours never hold equal attributes.
    std::vector<Segment> segments_;
};

}  // namespace platform::foundation
