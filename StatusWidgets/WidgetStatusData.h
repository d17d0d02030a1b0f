#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

    // Compact JSON: the five Booleans always, each optional when present, in field order.
    std::string encode() const;
    // Keys in any order, unknown keys ignored, null as absent. nullopt when the text is no JSON
    // object, one of the five Booleans is missing, or any field has the wrong JSON type.
    static std::optional<WidgetStatusData> decode(std::span<const std::uint8_t> bytes);
    static std::optional<WidgetStatusData> decode(std::string_view text);

    friend bool operator==(const WidgetStatusData&, const WidgetStatusData&) = default;
};
