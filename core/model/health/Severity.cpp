/*
 * Maps severities to their texts and back, and builds the JSON coder and the hash on that.
 * `rawValue` is the single table of texts: the reverse lookup, the encoder and the hash all go
 * through it.
 */
#include "core/model/health/Severity.h"

#include <string>

#include "core/model/Coding.h"
#include "core/model/Hasher.h"

namespace health {

std::string_view rawValue(Severity severity) {
    switch (severity) {
        case Severity::high:
            return "high";
        case Severity::medium:
            return "medium";
        case Severity::low:
            return "low";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from 0.
    return "low";
}

std::optional<Severity> severityFromRawValue(std::string_view text) {
    // Tries each severity's own text: "medium" fails against "high", then matches on the second
    // turn; "High" matches none.
    for (const Severity severity : {Severity::high, Severity::medium, Severity::low}) {
        if (rawValue(severity) == text) return severity;
    }
    return std::nullopt;
}

}  // namespace health

health::Severity model::Coder<health::Severity>::decode(const JSONValue& value, CodingPath& path) {
    const std::string text = Coder<std::string>::decode(value, path);
    const auto severity = health::severityFromRawValue(text);
    if (!severity) {
        detail::throwNotAcceptable(path,
                                   "Cannot initialize Severity from invalid String value " + text);
    }
    return *severity;
}

model::Json model::Coder<health::Severity>::encode(health::Severity value) {
    return Json(std::string(health::rawValue(value)));
}

std::size_t std::hash<health::Severity>::operator()(health::Severity severity) const {
    model::Hasher hasher;
    hasher.combineText(health::rawValue(severity));
    return hasher.finalize();
}
