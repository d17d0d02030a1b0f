#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "StatusWidgets/WidgetStatusData.h"

// The widget's side of the status file "WidgetStatusData.json" in the group container. Readers
// take no lock (the file is replaced atomically); the widget's two rewrites hold an exclusive
// flock on "WidgetStatusData.json.lock" around their read-modify-write, as the GUI app does.
// No operation fails: reads fall back to WidgetStatusData::fallback(), writes fail silently.
//
// Each operation comes in two forms: one on the process's container
// (WidgetSharedStore::containerURL()) and one on a container given, absent meaning none.
class WidgetStatusDataManager {
  public:
    using Container = std::optional<std::filesystem::path>;

    static constexpr const char* fileName = "WidgetStatusData.json";
    static constexpr const char* lockFileName = "WidgetStatusData.json.lock";

    static WidgetStatusData load();
    static WidgetStatusData load(const Container& container);

    static void save(const WidgetStatusData& record, std::string_view fileName);
    static void save(const WidgetStatusData& record, std::string_view fileName,
                     const Container& container);

    // Stamps exitNodePendingSince with now, then asks for a timeline reload.
    static void markExitNodePending(bool force);
    static void markExitNodePending(bool force, const Container& container);

    // Writes isConnected and clears connectionPendingSince, then asks for a timeline reload.
    static void setConnected(bool value, bool force);
    static void setConnected(bool value, bool force, const Container& container);

    // Runs body holding the status file's lock; without a container, or when the lock file
    // cannot be opened or locked, body runs without it.
    static void withFileLock(const Container& container, const std::function<void()>& body);
};
