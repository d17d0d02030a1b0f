/*
 * Binds the record to the shared coding and equality templates and hashes all five fields in
 * declaration order.
 */
#include "core/model/crewcfg/Location.h"

#include "core/model/Coding.h"
#include "core/model/Hasher.h"
#include "core/model/ValueEquality.h"

namespace crewcfg {

Location Location::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<Location>(value, path);
}

void Location::decodeInto(const model::JSONValue& value, model::CodingPath& path, Location& into) {
    model::decodeRecordInto(value, path, into);
}

model::Json Location::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const Location& a, const Location& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace crewcfg

std::size_t std::hash<crewcfg::Location>::operator()(const crewcfg::Location& location) const {
    model::Hasher hasher;
    // Presence is hashed before the text, so an absent city and an empty one feed different input,
    // in line with equality, which tells them apart.
    const auto text = [&](const std::optional<std::string>& value) {
        hasher.combine(value.has_value());
        if (value) hasher.combineText(*value);
    };
    text(location.Country);
    text(location.CountryCode);
    text(location.City);
    text(location.CityCode);
    // The same scheme for the number: an absent priority and a priority of 0 stay distinct.
    hasher.combine(location.Priority.has_value());
    if (location.Priority) hasher.combine(*location.Priority);
    return hasher.finalize();
}
