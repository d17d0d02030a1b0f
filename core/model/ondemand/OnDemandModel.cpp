/*
 * Gives the on-demand rules their text, finds a rule from its text, and uses both for JSON and
 * hashing. The rawValue overloads are the one place where the names are spelled; lookup, encoding
 * and hashing all go through them. The two rule types share templates, and Configuration is handed
 * to the shared record code.
 */
#include "core/model/ondemand/OnDemandModel.h"

#include <string>

#include "core/model/Coding.h"
#include "core/model/Hasher.h"
#include "core/model/ValueEquality.h"

namespace OnDemandModel {

// With no default label, a compiler that checks enum switches can report a case that was left out.
std::string_view rawValue(WiFiRule rule) {
    switch (rule) {
        case WiFiRule::always:
            return "always";
        case WiFiRule::onlyOnSSIDs:
            return "onlyOnSSIDs";
        case WiFiRule::exceptSSIDs:
            return "exceptSSIDs";
        case WiFiRule::never:
            return "never";
        case WiFiRule::noRule:
            return "noRule";
    }
    // Reached only by a value that is none of the named cases, such as one made by a cast; it is
    // then written as "noRule".
    return "noRule";
}

std::string_view rawValue(CellularOrEthernetRule rule) {
    switch (rule) {
        case CellularOrEthernetRule::always:
            return "always";
        case CellularOrEthernetRule::never:
            return "never";
        case CellularOrEthernetRule::noRule:
            return "noRule";
    }
    return "noRule";
}

namespace {

// Compares the text with the name of each case in turn, so there is no second table to keep in
// step. For WiFi, "never" matches at the fourth case, while "Never" runs through all five and
// gives std::nullopt.
template <class Rule, std::size_t N>
std::optional<Rule> ruleFromRawValue(const std::array<Rule, N>& cases, std::string_view text) {
    for (const Rule rule : cases) {
        if (rawValue(rule) == text) return rule;
    }
    return std::nullopt;
}

// Reads a string first, so a value of another type fails in the string coder. Text that names no
// case is then refused: "sometimes" gives "Cannot initialize WiFiRule from invalid String value
// sometimes". typeName serves only that message.
template <class Rule, std::size_t N>
Rule decodeRule(const std::array<Rule, N>& cases, const char* typeName,
                const model::JSONValue& value, model::CodingPath& path) {
    const std::string text = model::Coder<std::string>::decode(value, path);
    const auto rule = ruleFromRawValue(cases, text);
    if (!rule) {
        model::detail::throwNotAcceptable(
            path, std::string("Cannot initialize ") + typeName + " from invalid String value " +
                      text);
    }
    // Relies on throwNotAcceptable not returning, as the optional is empty in that case.
    return *rule;
}

// Hashes the name, not the enum's number, so reordering the cases doesn't change what goes into
// the hash.
template <class Rule>
std::size_t hashRule(Rule rule) {
    model::Hasher hasher;
    hasher.combineText(rawValue(rule));
    return hasher.finalize();
}

}  // namespace

std::optional<WiFiRule> wifiRuleFromRawValue(std::string_view text) {
    return ruleFromRawValue(allWiFiRules, text);
}

std::optional<CellularOrEthernetRule> cellularOrEthernetRuleFromRawValue(std::string_view text) {
    return ruleFromRawValue(allCellularOrEthernetRules, text);
}

Configuration Configuration::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<Configuration>(value, path);
}

model::Json Configuration::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const Configuration& a, const Configuration& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace OnDemandModel

OnDemandModel::WiFiRule model::Coder<OnDemandModel::WiFiRule>::decode(const JSONValue& value,
                                                                      CodingPath& path) {
    return OnDemandModel::decodeRule(OnDemandModel::allWiFiRules, "WiFiRule", value, path);
}

model::Json model::Coder<OnDemandModel::WiFiRule>::encode(OnDemandModel::WiFiRule value) {
    // Copies the name into a string, as rawValue returns only a view.
    return Json(std::string(OnDemandModel::rawValue(value)));
}

// Searches the three cases of this type alone, so "onlyOnSSIDs" is refused here though it is a
// valid WiFiRule.
OnDemandModel::CellularOrEthernetRule model::Coder<OnDemandModel::CellularOrEthernetRule>::decode(
    const JSONValue& value, CodingPath& path) {
    return OnDemandModel::decodeRule(OnDemandModel::allCellularOrEthernetRules,
                                     "CellularOrEthernetRule", value, path);
}

model::Json model::Coder<OnDemandModel::CellularOrEthernetRule>::encode(
    OnDemandModel::CellularOrEthernetRule value) {
    return Json(std::string(OnDemandModel::rawValue(value)));
}

std::size_t std::hash<OnDemandModel::WiFiRule>::operator()(OnDemandModel::WiFiRule rule) const {
    return OnDemandModel::hashRule(rule);
}

std::size_t std::hash<OnDemandModel::CellularOrEthernetRule>::operator()(
    OnDemandModel::CellularOrEthernetRule rule) const {
    return OnDemandModel::hashRule(rule);
}
