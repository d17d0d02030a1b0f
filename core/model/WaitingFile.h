/*
 * A record of a name and a size, with one table that ties JSON member names to data members. Both
 * fields are declared required, and no equality is offered.
 */
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

// One file in progress; coded only.
struct WaitingFile {
    std::string Name;
    std::int64_t Size = 0;

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("Name", &WaitingFile::Name),
                          model::requiredField("Size", &WaitingFile::Size)};
    }
    static WaitingFile decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;
};
