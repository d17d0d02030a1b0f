/*
 * Keeps the widget's requests in the app group's defaults, as JSON bytes under a key, and
 * throttles timeline reloads. Writing goes through encodedList and reading through decodeStored,
 * so the two must agree on the stored form. The defaults, the container path and the throttle are
 * each created on first use and then shared by all callers in the process.
 */
#include "StatusWidgets/WidgetSharedStore.h"

#include "core/model/DecodingError.h"
#include "platform/concurrency/DispatchQueue.h"
#include "platform/concurrency/NeverDestroyed.h"
#include "platform/defaults/GroupContainer.h"
#include "platform/widgetkit/WidgetCenter.h"

using platform::defaults::UserDefaults;
using platform::foundation::PlistData;
using platform::foundation::PlistValue;

namespace {

PlistValue encodedList(const std::vector<EphemeralRequest>& requests) {
    const std::string json = EphemeralRequest::encodeList(requests);
    return PlistValue(PlistData(json.begin(), json.end()));
}

}  // namespace

UserDefaults& WidgetSharedStore::defaults() {
    static platform::concurrency::NeverDestroyed<UserDefaults> suite([] {
        auto made = UserDefaults::withSuiteName(appGroup);
        // If the group's suite cannot be opened, the standard defaults take its place, so callers
        // always get a usable store.
        return made ? *made : UserDefaults::standard();
    }());
    return *suite;
}

const std::optional<std::filesystem::path>& WidgetSharedStore::containerURL() {
    static const platform::concurrency::NeverDestroyed<std::optional<std::filesystem::path>> url(
        platform::defaults::GroupContainer::containerURL(appGroup));
    return *url;
}

std::optional<std::vector<EphemeralRequest>> WidgetSharedStore::decodeStored(
    const PlistValue* stored) {
    // An absent value, one that is not data and one that does not decode all give nullopt; a
    // stored [] gives an empty list instead.
    if (!stored || !stored->data()) return std::nullopt;
    const PlistData& bytes = *stored->data();
    try {
        return EphemeralRequest::decodeList(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const model::DecodingError&) {
        return std::nullopt;
    }
}

void WidgetSharedStore::enqueue(const EphemeralRequest& request) {
    // Reading and writing happen in one update call; a separate load and save would leave a gap in
    // which another writer's request could be lost. A list that cannot be read is replaced by one
    // holding just the new request.
    defaults().update(requestsKey, [&](const PlistValue* stored) {
        std::vector<EphemeralRequest> list =
            decodeStored(stored).value_or(std::vector<EphemeralRequest>{});
        list.push_back(request);
        return std::optional<PlistValue>(encodedList(list));
    });
}

std::optional<std::vector<EphemeralRequest>> WidgetSharedStore::loadRequests(std::string_view key) {
    const auto value = defaults().object(key);
    return decodeStored(value ? &*value : nullptr);
}

void WidgetSharedStore::saveRequests(const std::vector<EphemeralRequest>& requests,
                                     std::string_view key) {
    defaults().set(key, encodedList(requests));
}

ReloadThrottle& WidgetSharedStore::reloadThrottle() {
    // There must be one throttle per process, as a second would keep its own interval. The
    // trailing reload runs on a global queue, an immediate one on the caller's thread.
    static platform::concurrency::NeverDestroyed<ReloadThrottle> throttle(
        [] { return ReloadThrottle::Clock::now(); },
        [](const platform::concurrency::DispatchWorkItem& item,
           ReloadThrottle::Clock::duration delay) {
            platform::concurrency::DispatchQueue::global(platform::concurrency::QoS::utility)
                .asyncAfter(delay, item);
        },
        [] { platform::widgetkit::WidgetCenter::shared().reloadTimelines(widgetKind); });
    return *throttle;
}

void WidgetSharedStore::requestTimelineReload(bool force) {
    reloadThrottle().request(force);
}
