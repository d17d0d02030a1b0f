/*
 * A record of four optional texts and an optional number, coded and compared through one field
 * table. Its hash is declared outside the namespace, as a specialisation of the standard template,
 * so that unordered containers find it by default.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

namespace crewcfg {

// A device's location.
struct Location {
    std::optional<std::string> Country;
    std::optional<std::string> CountryCode;
    std::optional<std::string> City;
    std::optional<std::string> CityCode;
    // Equality treats an absent priority and 0 as different values.
    std::optional<std::int64_t> Priority;

    // A field left out of this table would take no part in equality. The hash names its fields
    // itself and has to be kept in step by hand.
    static constexpr auto codingFields() {
        return std::tuple{model::optionalField("Country", &Location::Country),
                          model::optionalField("CountryCode", &Location::CountryCode),
                          model::optionalField("City", &Location::City),
                          model::optionalField("CityCode", &Location::CityCode),
                          model::optionalField("Priority", &Location::Priority)};
    }
    static Location decode(const model::JSONValue& value, model::CodingPath& path);
    // Into one already there, every field overwritten: lists and records holding it build it in
    // place.
    static void decodeInto(const model::JSONValue& value, model::CodingPath& path, Location& into);
    model::Json encode() const;

    friend bool operator==(const Location& a, const Location& b);
};

}  // namespace crewcfg

template <>
struct std::hash<crewcfg::Location> {
    std::size_t operator()(const crewcfg::Location& location) const;
};
