#pragma once

#include "platform/codesign/AnchorStore.h"
#include "platform/codesign/SigningInfo.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform::codesign {

// A code requirement as the listeners state them, for example
//   anchor apple generic and certificate leaf[subject.OU] = Q8H2K6N4R0
// Terms:
//   anchor apple generic | anchor apple     the chain leads to a certificate of the anchor store
//   certificate POS[field.OID] [exists]     that certificate carries the extension OID
//   certificate POS[subject.ATTR] = VALUE   one of its subject's ATTR (OU, CN, O, C, L, ST) equals
//   certificate POS[subject.ATTR] exists    it has one
//   identifier [=] VALUE                    the signing identifier equals VALUE
// POS is 0 (the leaf), 1 (its issuer), ..., leaf or root, counted along the chain as verified up
// to its anchor; certificate terms never hold for a chain that does not verify, because its
// contents prove nothing. VALUE is a bare word or a "quoted string" (\" and \\ escape).
// Terms combine with "!", "and", "or" (and binds tighter) and parentheses.
class Requirement {
  public:
    struct Evaluation {
        bool satisfied = false;
        // For a refusal: which term failed and why.
        std::string reason;
    };

    // Throws RequirementError for any syntax error or unknown term.
    static Requirement parse(std::string_view text);

    Evaluation evaluate(const SigningInfo& code, const AnchorStore& anchors) const;

    const std::string& text() const { return text_; }

    struct Node;

  private:
    Requirement(std::string text, std::shared_ptr<const Node> root);

    std::string text_;
    std::shared_ptr<const Node> root_;
};

}  // namespace platform::codesign
