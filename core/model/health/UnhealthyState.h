/*
 * Describes a health warning that outside code builds through the public constructor and reads
 * through accessors. Decoding instead starts from the private default constructor and fills the
 * members listed in `codingFields`. Equality, `id` and `std::hash` form one group that must stay
 * on the same field. The four ordering operators form another, with three derived from `<`, and
 * can rank two unequal warnings level.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/Field.h"
#include "core/model/Json.h"
#include "core/model/health/PrimaryAction.h"
#include "core/model/health/Severity.h"

namespace health {

// One health warning. All fields are fixed at construction. Equality, hash and identity go by
// `WarnableCode` alone.
class UnhealthyState {
  public:
    // The first four arguments match the required fields in `codingFields`, and the five defaulted
    // ones match the optional fields.
    UnhealthyState(std::string WarnableCode, health::Severity Severity, std::string Title,
                   std::string Text, std::optional<std::string> BrokenSince = std::nullopt,
                   std::optional<std::map<std::string, std::string>> Args = std::nullopt,
                   std::optional<std::vector<std::string>> DependsOn = std::nullopt,
                   std::optional<bool> ImpactsConnectivity = std::nullopt,
                   std::optional<health::PrimaryAction> PrimaryAction = std::nullopt);

    // References returned by these accessors are valid only as long as the warning itself.
    const std::string& WarnableCode() const { return WarnableCode_; }
    // The accessor hides the enum's name within the class, so the type is spelled
    // `health::Severity`; `PrimaryAction` is the same case.
    health::Severity Severity() const { return Severity_; }
    const std::string& Title() const { return Title_; }
    const std::string& Text() const { return Text_; }
    const std::optional<std::string>& BrokenSince() const { return BrokenSince_; }
    const std::optional<std::map<std::string, std::string>>& Args() const { return Args_; }
    const std::optional<std::vector<std::string>>& DependsOn() const { return DependsOn_; }
    const std::optional<bool>& ImpactsConnectivity() const { return ImpactsConnectivity_; }
    const std::optional<health::PrimaryAction>& PrimaryAction() const { return PrimaryAction_; }

    // The hash value of `WarnableCode`; valid within this process only.
    std::size_t id() const;

    // The strings are the JSON names and the pointers say where each value lives; a member left
    // out of this tuple would be neither read nor written.
    static constexpr auto codingFields() {
        return std::tuple{
            model::requiredField("WarnableCode", &UnhealthyState::WarnableCode_),
            model::requiredField("Severity", &UnhealthyState::Severity_),
            model::requiredField("Title", &UnhealthyState::Title_),
            model::requiredField("Text", &UnhealthyState::Text_),
            model::optionalField("BrokenSince", &UnhealthyState::BrokenSince_),
            model::optionalField("Args", &UnhealthyState::Args_),
            model::optionalField("DependsOn", &UnhealthyState::DependsOn_),
            model::optionalField("ImpactsConnectivity", &UnhealthyState::ImpactsConnectivity_),
            model::optionalField("PrimaryAction", &UnhealthyState::PrimaryAction_)};
    }
    static UnhealthyState decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const UnhealthyState& a, const UnhealthyState& b);
    // Session-expiry warnings ("control-health.session-expiry…") after all others; the rest by
    // the plain text order of their severities' texts: "high", then "low", then "medium".
    friend bool operator<(const UnhealthyState& a, const UnhealthyState& b);
    // Built from `<` without ==: for two "high" warnings with codes "a" and "b", neither is less,
    // so `<=` and `>=` are both true while == is false.
    friend bool operator<=(const UnhealthyState& a, const UnhealthyState& b) { return !(b < a); }
    friend bool operator>(const UnhealthyState& a, const UnhealthyState& b) { return b < a; }
    friend bool operator>=(const UnhealthyState& a, const UnhealthyState& b) { return !(a < b); }

  private:
    // Needed because the default constructor below is private.
    friend struct model::FieldAccess;
    // Meant for decoding: an object made this way has an empty code until its fields are filled.
    UnhealthyState() = default;

    std::string WarnableCode_;
    // No enumerator has the value 0, so a start value is named; decoding replaces it, as
    // "Severity" is required.
    health::Severity Severity_ = health::Severity::low;
    std::string Title_;
    std::string Text_;
    // For the optional members, unset and empty are different states: no `Args` at all is not the
    // same value as an empty map.
    std::optional<std::string> BrokenSince_;
    std::optional<std::map<std::string, std::string>> Args_;
    std::optional<std::vector<std::string>> DependsOn_;
    // Three states: true, false and not stated.
    std::optional<bool> ImpactsConnectivity_;
    std::optional<health::PrimaryAction> PrimaryAction_;
};

}  // namespace health

template <>
struct std::hash<health::UnhealthyState> {
    // Forwards to `id`, which keeps the hash on the field that == compares, as unordered
    // containers require.
    std::size_t operator()(const health::UnhealthyState& warning) const { return warning.id(); }
};
