#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/Field.h"

// What the GUI app tells the widget about the VPN, as the status file "WidgetStatusData.json"
// holds it: one JSON object whose keys are the field names; optionals are omitted when absent.
struct WidgetStatusData {
    bool isConnected = false;
    bool isUsingExitNode = false;
    std::optional<std::string> exitNodeLabel;
    std::optional<std::string> exitNodeID;
    std::optional<std::string> crewnetName;
    bool isRunningAsExitNode = false;
    bool exitNodeChangeAllowed = true;
    bool connectionChangeAllowed = true;
    std::optional<bool> connectionGovernedByOnDemand;
    std::optional<bool> debugForcedConnectionToggleLock;
    // Seconds since 1970-01-01 00:00 UTC.
    std::optional<double> connectionPendingSince;
    std::optional<double> exitNodePendingSince;

    // How long a requested change counts as pending.
    static constexpr double pendingWindowSeconds = 10.0;

    // The record reading yields when the file cannot be had: the defaults above.
    static WidgetStatusData fallback() { return {}; }

    // The moment the earliest pending change expires (its stamp plus the pending window), or none
    // without stamps. Past stamps give past moments.
    std::optional<std::chrono::system_clock::time_point> nextRefreshDate() const;

    static constexpr auto codingFields() {
        using D = WidgetStatusData;
        return std::tuple{
            model::requiredField("isConnected", &D::isConnected),
            model::requiredField("isUsingExitNode", &D::isUsingExitNode),
            model::optionalField("exitNodeLabel", &D::exitNodeLabel),
            model::optionalField("exitNodeID", &D::exitNodeID),
            model::optionalField("crewnetName", &D::crewnetName),
            model::requiredField("isRunningAsExitNode", &D::isRunningAsExitNode),
            model::requiredField("exitNodeChangeAllowed", &D::exitNodeChangeAllowed),
            model::requiredField("connectionChangeAllowed", &D::connectionChangeAllowed),
            model::optionalField("connectionGovernedByOnDemand", &D::connectionGovernedByOnDemand),
            model::optionalField("debugForcedConnectionToggleLock",
                                 &D::debugForcedConnectionToggleLock),
            model::optionalField("connectionPendingSince", &D::connectionPendingSince),
            model::optionalField("exitNodePendingSince", &D::exitNodePendingSince),
        };
    }

    // Compact JSON: the five Booleans always, each optional when present, in field order.
    std::string encode() const;
    // Keys in any order, unknown keys ignored, null as absent, the first of two keys of one name.
    // nullopt when the text is no JSON object (the one strict reader decides), one of the five
    // Booleans is missing, or any field has the wrong JSON type.
    static std::optional<WidgetStatusData> decode(std::span<const std::uint8_t> bytes);
    static std::optional<WidgetStatusData> decode(std::string_view text);

    friend bool operator==(const WidgetStatusData&, const WidgetStatusData&) = default;
};
