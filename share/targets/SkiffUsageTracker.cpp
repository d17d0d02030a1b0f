/*
 * Stores the time of each target's last use as JSON in the user defaults and orders targets by it.
 * markUsed reads the record, sets one time, cuts the list to the newest entries and hands it to
 * setTimestamps, which encodes it and lets setTimestampsData notify and write. splitByRecentUse
 * and compareByRecentUse share the ordering in before(). Nothing is cached in the object, so
 * trackers of the same user see each other's writes. A record that cannot be decoded reads as
 * empty.
 */
#include "share/targets/SkiffUsageTracker.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

#include "core/model/Coding.h"
#include "platform/concurrency/NeverDestroyed.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/formatters/Date.h"
#include "platform/foundation/text/LocalizedCompare.h"

namespace {

using platform::defaults::UserDefaults;
using platform::foundation::PlistData;

using Timestamps = std::unordered_map<std::string, double>;

// The record as a default decoder reads [String: [String: Double]], through the one strict
// reader: anything else in it is a decoding error of the whole record.
std::optional<std::unordered_map<std::string, Timestamps>> decodeRecord(const PlistData& data) {
    using Decoded = std::map<std::string, std::map<std::string, double>>;
    std::optional<Decoded> decoded;
    // Only decoding errors turn into "no record"; any other exception passes on to the caller.
    try {
        decoded = model::decodeDocument<Decoded>(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (const model::DecodingError&) {
        return std::nullopt;
    }
    std::unordered_map<std::string, Timestamps> record;
    for (auto& [user, entries] : *decoded)
        record.emplace(user, Timestamps(entries.begin(), entries.end()));
    return record;
}

// A time as the platform's encoder writes a double: integral values without a fraction
// ("101", not "101.0"); NaN and the infinities cannot be encoded at all.
nlohmann::json jsonNumber(double value) {
    // The JSON library would write null for these, which is no number when read back.
    // setTimestamps catches the exception.
    if (!std::isfinite(value)) throw std::domain_error("a time that JSON cannot carry");
    constexpr double exactIntegers = 9007199254740992.0;  // 2^53
    // Up to 2^53 the conversion to an integer is exact and well within int64_t: 101.0 is written
    // as 101. A time such as 20.5, or a larger whole number, stays a double.
    if (value == std::floor(value) && std::fabs(value) <= exactIntegers) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

std::optional<double> timeOf(const Timestamps& times, const FileTarget& target) {
    const auto found = times.find(target.Node.StableID);
    if (found == times.end()) return std::nullopt;
    return found->second;
}

// The comparison of the split, on one decoded record.
bool before(const Timestamps& times, const FileTarget& a, const FileTarget& b) {
    // A target with a time goes before one without, which the split relies on to find its
    // boundary. Every branch is strict, as the sort requires: with equal times neither goes first,
    // so such targets keep their input order.
    const auto timeA = timeOf(times, a);
    const auto timeB = timeOf(times, b);
    if (timeA && timeB) return *timeA > *timeB;
    if (timeA) return true;
    if (timeB) return false;
    return platform::foundation::localizedCaseInsensitiveCompare(a.Node.ComputedName,
                                                                 b.Node.ComputedName) ==
           platform::foundation::ComparisonResult::orderedAscending;
}

}  // namespace

SkiffUsageTracker& SkiffUsageTracker::shared() {
    static platform::concurrency::NeverDestroyed<SkiffUsageTracker> instance("default");
    return *instance;
}

SkiffUsageTracker::SkiffUsageTracker(std::string userID, Clock now)
    : userID_(std::move(userID)), now_(std::move(now)) {
    // The default argument is an empty function, and calling that in markUsed would throw.
    if (!now_) {
        now_ = [] { return platform::foundation::Date::now().timeIntervalSince1970(); };
    }
}

PlistData SkiffUsageTracker::timestampsData() const {
    return UserDefaults::standard().data(timestampsKey).value_or(PlistData{});
}

void SkiffUsageTracker::setTimestampsData(PlistData data) {
    // Sent before the write, so observers are told while the old record is still stored.
    sendObjectWillChange();
    UserDefaults::standard().set(timestampsKey, std::move(data));
}

Timestamps SkiffUsageTracker::timestamps() const {
    const auto record = decodeRecord(timestampsData());
    if (!record) return {};
    const auto found = record->find(userID_);
    return found == record->end() ? Timestamps{} : found->second;
}

void SkiffUsageTracker::setTimestamps(const Timestamps& timestamps) {
    PlistData bytes;
    try {
        nlohmann::json entries = nlohmann::json::object();
        for (const auto& [target, time] : timestamps)
            entries[target] = jsonNumber(time);
        // The inner pair starts with a string, so the library builds an object, {"default":
        // {...}}; a single pair of braces would build an array.
        const nlohmann::json record{{userID_, std::move(entries)}};
        const std::string text = record.dump();
        bytes.assign(text.begin(), text.end());
    } catch (const std::exception&) {
        // Not a number JSON can carry, or a key that is not UTF-8: the record is lost.
        bytes.clear();
    }
    // Also reached after a failure, so the previous record is overwritten with empty data rather
    // than kept.
    setTimestampsData(std::move(bytes));
}

void SkiffUsageTracker::markUsed(const std::string& targetID) {
    Timestamps times = timestamps();
    // Overwrites the time of a target already recorded, so repeated use of one target takes up one
    // entry only.
    times[targetID] = now_();
    std::vector<std::pair<std::string, double>> ordered(times.begin(), times.end());
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    // With times a=1, b=2, c=3 and d used at 4, the order is d, c, b, a and a is cut off. Without
    // the size test, resize would pad a shorter list with entries under an empty ID.
    if (ordered.size() > maximumEntries) ordered.resize(maximumEntries);
    setTimestamps(Timestamps(ordered.begin(), ordered.end()));
}

std::pair<std::vector<FileTarget>, std::vector<FileTarget>> SkiffUsageTracker::splitByRecentUse(
    std::vector<FileTarget> targets) const {
    // One read of the record for the whole sort: it cannot change while we are on the main actor.
    const Timestamps times = timestamps();
    std::stable_sort(targets.begin(), targets.end(),
                     [&](const FileTarget& a, const FileTarget& b) { return before(times, a, b); });
    // The sort has put all targets with a time in front, so the first one without a time is the
    // boundary. If there is none, split is the end and others stays empty.
    const auto split = std::find_if(targets.begin(), targets.end(), [&](const FileTarget& target) {
        return !timeOf(times, target).has_value();
    });
    // targets is this call's own copy and the two ranges do not overlap, so each element is moved
    // out just once.
    std::vector<FileTarget> recent(std::make_move_iterator(targets.begin()),
                                   std::make_move_iterator(split));
    std::vector<FileTarget> others(std::make_move_iterator(split),
                                   std::make_move_iterator(targets.end()));
    return {std::move(recent), std::move(others)};
}

bool SkiffUsageTracker::compareByRecentUse(const FileTarget& a, const FileTarget& b) const {
    // Reads and decodes the record on every call; to order a whole list, splitByRecentUse does it
    // with one read.
    return before(timestamps(), a, b);
}
