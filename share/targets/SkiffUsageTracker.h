#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backendlink/FileTarget.h"
#include "platform/foundation/plist/PropertyList.h"
#include "platform/ui/observable/ObservableObject.h"

// Remembers when each target last received files, keeping the three most recent, so that the
// sheet can list them first. The record lives in the extension's standard user defaults under
// "SkiffLastUsedTimestamps" as the JSON {"<userID>": {"<StableID>": <seconds since 1970>}} and
// is read afresh on every access (it holds three entries at most).
//
// Used on the main actor only: markUsed() notifies observers like any stored property does.
class SkiffUsageTracker : public platform::ui::ObservableObject {
  public:
    static constexpr const char* timestampsKey = "SkiffLastUsedTimestamps";
    static constexpr std::size_t maximumEntries = 3;

    // Seconds since 1970 with fraction; the wall clock unless a test gives its own.
    using Clock = std::function<double()>;

    // The process-wide instance, user "default", created on first use.
    static SkiffUsageTracker& shared();

    explicit SkiffUsageTracker(std::string userID = "default", Clock now = {});

    const std::string& userID() const { return userID_; }

    // The stored bytes; empty when the key is not set (or holds anything but data).
    platform::foundation::PlistData timestampsData() const;
    void setTimestampsData(platform::foundation::PlistData data);

    // The current user's entries, StableID to time. A record that does not decode as an object
    // of objects of numbers counts as empty.
    std::unordered_map<std::string, double> timestamps() const;
    // Replaces the whole record with one holding only the current user's entries.
    void setTimestamps(const std::unordered_map<std::string, double>& timestamps);

    // Records a successful send to the node with this StableID now, dropping all but the three
    // newest entries.
    void markUsed(const std::string& targetID);

    // (targets with a recorded time, newest first; the others by name, case ignored).
    std::pair<std::vector<FileTarget>, std::vector<FileTarget>> splitByRecentUse(
        std::vector<FileTarget> targets) const;

    // Whether a goes before b in the split's order.
    bool compareByRecentUse(const FileTarget& a, const FileTarget& b) const;

  private:
    std::string userID_;
    Clock now_;
};
