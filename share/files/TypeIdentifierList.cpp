/*
 * Formats type identifiers for the log as one bracketed, comma-separated line; an empty list gives
 * "[]".
 */
#include "share/files/TypeIdentifierList.h"

#include "backendlink/ErrorDescription.h"

std::string typeIdentifierList(const std::vector<std::string>& identifiers) {
    std::string out = "[";
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        if (i) out += ", ";
        out += debugQuoted(identifiers[i]);
    }
    return out + "]";
}
