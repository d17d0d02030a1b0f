#pragma once

#include "platform/foundation/attributed/AttributedString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// The immutable reference-style counterpart of AttributedString that rows hand to the views:
// the same text and attributes, addressed in UTF-16 units as the original platform does.
class NSAttributedString {
  public:
    struct Run {
        NSRange range;
        AttributeContainer attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    NSAttributedString() = default;
    explicit NSAttributedString(std::string_view text, AttributeContainer attributes = {})
        : storage_(text, std::move(attributes)) {}
    // Foundation's conversion from AttributedString.
    explicit NSAttributedString(AttributedString attributed) : storage_(std::move(attributed)) {}

    const std::string& string() const { return storage_.string(); }
    // In UTF-16 units.
    std::int64_t length() const { return storage_.utf16Length(); }

    // The attributes at UTF-16 position `location` and the whole run holding it; throws
    // std::out_of_range at or past the end or inside a surrogate pair.
    AttributeContainer attributes(std::int64_t location, NSRange* effectiveRange = nullptr) const;
    std::vector<Run> runs() const;

    // Back to the value type (AttributedString(nsAttributedString)).
    const AttributedString& attributedString() const { return storage_; }

    friend bool operator==(const NSAttributedString&, const NSAttributedString&) = default;

  private:
    AttributedString storage_;
};

}  // namespace platform::foundation
