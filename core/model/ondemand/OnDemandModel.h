/*
 * Defines the on-demand settings: a rule for WiFi, one for Ethernet, the switches and a list of
 * SSIDs. Rules travel as text, so rawValue and the lookup functions are opposites, and the Coder
 * specializations apply them to JSON. Configuration combines the rules with its other members and
 * is coded through its own table.
 */
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/model/Field.h"
#include "core/model/Json.h"

// When the VPN should come up by itself. Held by the on-demand services; nothing here
// evaluates the rules.
namespace OnDemandModel {

enum class WiFiRule { always, onlyOnSSIDs, exceptSSIDs, never, noRule };
enum class CellularOrEthernetRule { always, never, noRule };

// Lookup searches this list, so a case missing from it could still be encoded but would be refused
// on decoding. A new case needs an entry, a larger size and a name in rawValue; the same goes for
// the list below.
inline constexpr std::array<WiFiRule, 5> allWiFiRules{WiFiRule::always, WiFiRule::onlyOnSSIDs,
                                                      WiFiRule::exceptSSIDs, WiFiRule::never,
                                                      WiFiRule::noRule};
inline constexpr std::array<CellularOrEthernetRule, 3> allCellularOrEthernetRules{
    CellularOrEthernetRule::always, CellularOrEthernetRule::never,
    CellularOrEthernetRule::noRule};

// The raw value is the case name; it is also the rule's identifier.
std::string_view rawValue(WiFiRule rule);
// The view points at a string literal, so it stays valid for the whole run.
std::string_view rawValue(CellularOrEthernetRule rule);
inline std::string_view id(WiFiRule rule) {
    return rawValue(rule);
}
inline std::string_view id(CellularOrEthernetRule rule) {
    return rawValue(rule);
}
// Exact, case-sensitive match of a case name; no rule for any other text.
std::optional<WiFiRule> wifiRuleFromRawValue(std::string_view text);
std::optional<CellularOrEthernetRule> cellularOrEthernetRuleFromRawValue(std::string_view text);

// All five members are required in codingFields. The defaults, with on-demand off and no rule set,
// are therefore for values built in code and don't fill gaps in JSON.
struct Configuration {
    bool isOnDemandEnabled = false;
    bool isBMDotNetMatchingEnabled = false;
    WiFiRule wifiRule = WiFiRule::noRule;
    CellularOrEthernetRule ethernetRule = CellularOrEthernetRule::noRule;
    // Kept whatever wifiRule says, so names can be present even while the rule doesn't refer to
    // SSIDs.
    std::vector<std::string> ssidsList;

    static constexpr auto codingFields() {
        return std::tuple{
            model::requiredField("isOnDemandEnabled", &Configuration::isOnDemandEnabled),
            model::requiredField("isBMDotNetMatchingEnabled",
                                 &Configuration::isBMDotNetMatchingEnabled),
            model::requiredField("wifiRule", &Configuration::wifiRule),
            model::requiredField("ethernetRule", &Configuration::ethernetRule),
            model::requiredField("ssidsList", &Configuration::ssidsList)};
    }
    static Configuration decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const Configuration& a, const Configuration& b);
};

}  // namespace OnDemandModel

// These specializations must be seen before Configuration is coded, since its rule members depend
// on them.
template <>
struct model::Coder<OnDemandModel::WiFiRule> {
    static OnDemandModel::WiFiRule decode(const JSONValue& value, CodingPath& path);
    static Json encode(OnDemandModel::WiFiRule value);
};

template <>
struct model::Coder<OnDemandModel::CellularOrEthernetRule> {
    static OnDemandModel::CellularOrEthernetRule decode(const JSONValue& value, CodingPath& path);
    static Json encode(OnDemandModel::CellularOrEthernetRule value);
};

// Rules hash by their raw value.
template <>
struct std::hash<OnDemandModel::WiFiRule> {
    std::size_t operator()(OnDemandModel::WiFiRule rule) const;
};
template <>
struct std::hash<OnDemandModel::CellularOrEthernetRule> {
    std::size_t operator()(OnDemandModel::CellularOrEthernetRule rule) const;
};
