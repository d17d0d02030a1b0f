#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"
#include "core/model/health/UnhealthyState.h"

namespace health {

// The backend's health: its warnings by name. A null warning is an entry without a warning.
// Fixed at construction.
class State {
  public:
    using Warnings_t = std::map<std::string, std::optional<UnhealthyState>>;

    explicit State(std::optional<Warnings_t> Warnings = std::nullopt)
        : Warnings_(std::move(Warnings)) {}

    const std::optional<Warnings_t>& Warnings() const { return Warnings_; }

    static constexpr auto codingFields() {
        return std::tuple{model::optionalField("Warnings", &State::Warnings_)};
    }
    static State decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const State& a, const State& b);

  private:
    std::optional<Warnings_t> Warnings_;
};

}  // namespace health
