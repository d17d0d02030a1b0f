/*
 * Hands text equality to the Unicode comparison, so texts with different bytes can be equal.
 */
#include "core/model/ValueEquality.h"

#include "platform/foundation/text/UnicodeText.h"

namespace model {

bool textEqual(const std::string& a, const std::string& b) {
    return platform::foundation::canonicallyEqual(a, b);
}

}  // namespace model
