/*
 * Holds two optional switches and the list that ties them to their JSON names.
 */
#pragma once

#include <optional>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

namespace nwk {

struct AutoUpdatePrefs {
    // An optional holding false is itself true in a condition, so test the value as well as its
    // presence; the same goes for `Apply`.
    std::optional<bool> Check;
    std::optional<bool> Apply;

    static constexpr auto codingFields() {
        return std::tuple{model::optionalField("Check", &AutoUpdatePrefs::Check),
                          model::optionalField("Apply", &AutoUpdatePrefs::Apply)};
    }
    static AutoUpdatePrefs decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const AutoUpdatePrefs& a, const AutoUpdatePrefs& b);
};

}  // namespace nwk
