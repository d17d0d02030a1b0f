#include "StatusWidgets/WidgetStatusData.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// A field that the decoder could not accept ends the whole decoding.
struct Rejected {};

bool requiredBool(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) throw Rejected{};
    return it->get<bool>();
}

template <typename T>
std::optional<T> optionalField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) throw Rejected{};
    } else if constexpr (std::is_same_v<T, double>) {
        if (!it->is_number()) throw Rejected{};
    } else {
        if (!it->is_string()) throw Rejected{};
    }
    return it->get<T>();
}

template <typename T>
void putOptional(nlohmann::ordered_json& out, const char* key, const std::optional<T>& value) {
    if (value) out[key] = *value;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> WidgetStatusData::nextRefreshDate() const {
    std::optional<std::chrono::system_clock::time_point> earliest;
    for (const auto& stamp : {connectionPendingSince, exitNodePendingSince}) {
        if (!stamp) continue;
        const auto at = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<double>(*stamp + pendingWindowSeconds)));
        if (!earliest || at < *earliest) earliest = at;
    }
    return earliest;
}

std::string WidgetStatusData::encode() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["isConnected"] = isConnected;
    out["isUsingExitNode"] = isUsingExitNode;
    putOptional(out, "exitNodeLabel", exitNodeLabel);
    putOptional(out, "exitNodeID", exitNodeID);
    putOptional(out, "crewnetName", crewnetName);
    out["isRunningAsExitNode"] = isRunningAsExitNode;
    out["exitNodeChangeAllowed"] = exitNodeChangeAllowed;
    out["connectionChangeAllowed"] = connectionChangeAllowed;
    putOptional(out, "connectionGovernedByOnDemand", connectionGovernedByOnDemand);
    putOptional(out, "debugForcedConnectionToggleLock", debugForcedConnectionToggleLock);
    putOptional(out, "connectionPendingSince", connectionPendingSince);
    putOptional(out, "exitNodePendingSince", exitNodePendingSince);
    // Invalid UTF-8 in a label is replaced rather than failing the write.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<WidgetStatusData> WidgetStatusData::decode(std::string_view text) {
    const Json object = Json::parse(text.begin(), text.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    try {
        WidgetStatusData data;
        data.isConnected = requiredBool(object, "isConnected");
        data.isUsingExitNode = requiredBool(object, "isUsingExitNode");
        data.exitNodeLabel = optionalField<std::string>(object, "exitNodeLabel");
        data.exitNodeID = optionalField<std::string>(object, "exitNodeID");
        data.crewnetName = optionalField<std::string>(object, "crewnetName");
        data.isRunningAsExitNode = requiredBool(object, "isRunningAsExitNode");
        data.exitNodeChangeAllowed = requiredBool(object, "exitNodeChangeAllowed");
        data.connectionChangeAllowed = requiredBool(object, "connectionChangeAllowed");
        data.connectionGovernedByOnDemand =
            optionalField<bool>(object, "connectionGovernedByOnDemand");
        data.debugForcedConnectionToggleLock =
            optionalField<bool>(object, "debugForcedConnectionToggleLock");
        data.connectionPendingSince = optionalField<double>(object, "connectionPendingSince");
        data.exitNodePendingSince = optionalField<double>(object, "exitNodePendingSince");
        return data;
    } catch (const Rejected&) {
        return std::nullopt;
    }
}

std::optional<WidgetStatusData> WidgetStatusData::decode(std::span<const std::uint8_t> bytes) {
    return decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
