/*
 * Exchanges state with a widget through a request queue in user defaults and a JSON status file in
 * a container directory. A caller reads the queue with pendingRequests, then passes what it
 * handled to removeHandled, which decodes the queue afresh and drops the matching front entries.
 * In the other direction, writeTruth merges the current state into the status file.
 */
#include "standins/guiapp/WidgetChannel.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "core/model/JSONParser.h"
#include "platform/posix/FileContents.h"
#include "platform/posix/FileLock.h"

using platform::foundation::PlistData;
using platform::foundation::PlistValue;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kCaseNames[] = {"setConnected", "setUsingExitNode", "setRunningAsExitNode"};

// An absent value gives an empty list, while nullopt means the stored value is unreadable. One
// malformed item rejects the whole queue.
std::optional<std::vector<WidgetChannel::Request>> decodeQueue(const PlistValue* stored) {
    if (!stored) return std::vector<WidgetChannel::Request>{};
    if (!stored->data()) return std::nullopt;
    const PlistData& bytes = *stored->data();
    Json list;
    try {
        list = model::JSONParser::parse(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const model::DecodingError&) {
        return std::nullopt;
    }
    if (!list.is_array()) return std::nullopt;
    std::vector<WidgetChannel::Request> requests;
    for (const Json& item : list) {
        if (!item.is_object()) return std::nullopt;
        std::optional<WidgetChannel::Request> found;
        int count = 0;
        // For example, {"setConnected":{"_0":true}} becomes a request named setConnected with flag
        // true. An item with none or two of the known names fails the count check below.
        for (const char* name : kCaseNames) {
            const auto member = item.find(name);
            if (member == item.end()) continue;
            ++count;
            if (!member->is_object() || !member->contains("_0") || !(*member)["_0"].is_boolean())
                return std::nullopt;
            found = WidgetChannel::Request{name, (*member)["_0"].get<bool>()};
        }
        if (count != 1) return std::nullopt;
        requests.push_back(*found);
    }
    return requests;
}

PlistValue encodeQueue(const std::vector<WidgetChannel::Request>& requests) {
    // Starting from an array makes an empty queue dump as "[]"; a default Json would dump as
    // "null", which decodeQueue rejects.
    Json list = Json::array();
    for (const auto& request : requests)
        list.push_back(Json{{request.name, Json{{"_0", request.flag}}}});
    const std::string text = list.dump();
    return PlistValue(PlistData(text.begin(), text.end()));
}

bool replaceFile(const std::filesystem::path& target, const std::string& bytes) {
    try {
        platform::posix::writeFileAtomically(target, bytes, 0644);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

WidgetChannel::WidgetChannel(platform::defaults::UserDefaults defaults,
                             std::filesystem::path container)
    : defaults_(std::move(defaults)), container_(std::move(container)) {}

std::optional<std::vector<WidgetChannel::Request>> WidgetChannel::pendingRequests() const {
    const auto stored = defaults_.object(queueKey);
    return decodeQueue(stored ? &*stored : nullptr);
}

void WidgetChannel::removeHandled(const std::vector<Request>& handled) {
    if (handled.empty()) return;
    // Decoding the value handed to the callback, not an earlier snapshot, keeps requests added
    // since pendingRequests ran.
    defaults_.update(queueKey, [&](const PlistValue* stored) -> std::optional<PlistValue> {
        auto current = decodeQueue(stored);
        // An unreadable queue is put back unchanged.
        if (!current) return stored ? std::optional<PlistValue>(*stored) : std::nullopt;
        // The widget only appends, so what was handled is still at the front.
        std::size_t drop = 0;
        // With A, B handled and A, B, C stored, drop reaches 2 and C remains. The first mismatch
        // stops the count, so later entries stay.
        while (drop < handled.size() && drop < current->size() && (*current)[drop] == handled[drop])
            ++drop;
        current->erase(current->begin(), current->begin() + static_cast<std::ptrdiff_t>(drop));
        return encodeQueue(*current);
    });
}

bool WidgetChannel::writeTruth(const Truth& truth) const {
    const std::filesystem::path lockPath = container_ / "WidgetStatusData.json.lock";
    const std::filesystem::path statusPath = container_ / "WidgetStatusData.json";
    // Like the widget, the rewrite runs even when the lock cannot be had.
    std::error_code lockError;
    // The lock stays in scope until return, covering both the read and the replacement.
    const auto lock = platform::posix::FileLock::acquire(lockPath, lockError);

    Json record;
    try {
        record = model::JSONParser::parse(
            platform::posix::readFile(statusPath, 1 << 20).value().value_or(""));
    } catch (const model::DecodingError&) {
    }
    // Unparsable or non-object content is replaced by an empty object; otherwise, keys not touched
    // below survive the rewrite.
    if (!record.is_object()) record = Json::object();
    record["isConnected"] = truth.connected;
    record["isUsingExitNode"] = truth.usingExitNode;
    record["exitNodeLabel"] = truth.exitNodeLabel;
    record["exitNodeID"] = truth.exitNodeID;
    record["crewnetName"] = truth.crewnetName;
    record["isRunningAsExitNode"] = truth.runningAsExitNode;
    // An existing boolean is kept, so false stays false; a missing or non-boolean value becomes
    // true. The next check does the same.
    if (!record.contains("exitNodeChangeAllowed") || !record["exitNodeChangeAllowed"].is_boolean())
        record["exitNodeChangeAllowed"] = true;
    if (!record.contains("connectionChangeAllowed") ||
        !record["connectionChangeAllowed"].is_boolean())
        record["connectionChangeAllowed"] = true;
    record.erase("connectionPendingSince");
    record.erase("exitNodePendingSince");
    // The replace handler substitutes invalid UTF-8 in the strings, where the default handler
    // would make dump throw.
    return replaceFile(statusPath, record.dump(-1, ' ', false, Json::error_handler_t::replace));
}
