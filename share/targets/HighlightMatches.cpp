#include "share/targets/HighlightMatches.h"

#include "backendlink/ErrorDescription.h"
#include "core/logging/BMLog.h"
#include "platform/foundation/attributed/AttributeContainer.h"
#include "platform/foundation/attributed/Color.h"
#include "platform/foundation/regex/RegexError.h"
#include "platform/foundation/regex/RegularExpression.h"

namespace {

using platform::foundation::AttributeContainer;
using platform::foundation::Color;
using platform::foundation::RegularExpression;

// The term array as the platform prints an array of texts: ["a", "b"].
std::string describeTerms(const std::vector<std::string>& terms) {
    std::string out = "[";
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) out += ", ";
        out += debugQuoted(terms[i]);
    }
    out += "]";
    return out;
}

}  // namespace

void highlightMatches(const std::vector<std::string>& terms,
                      platform::foundation::AttributedString& text) {
    // The marks never change the characters, so one copy of them serves every term.
    const std::string plain = text.string();
    AttributeContainer marked;
    marked.backgroundColor = Color::blue();
    marked.foregroundColor = Color::white();
    for (const auto& term : terms) {
        std::vector<platform::foundation::TextCheckingResult> matches;
        try {
            RegularExpression expression(term, RegularExpression::caseInsensitive);
            expression.setTimeLimit(highlightTimeLimit);
            matches = expression.matches(plain);
        } catch (const platform::foundation::RegexError&) {
            BMLog::shared().error("Invalid regex for " + describeTerms(terms), LogTag::general);
            continue;
        }
        for (const auto& match : matches) {
            const auto range = text.range(match.range());
            if (!range) continue;
            text.mergeAttributes(marked, *range, AttributeContainer::MergePolicy::keepNew);
        }
    }
}
