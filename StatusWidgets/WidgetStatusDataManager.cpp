/*
 * Reads and rewrites the status record in a container folder. The two mutators follow one path:
 * take the lock, load the current record or the fallback, change their own fields, save, and then
 * ask the shared store for a timeline reload. Loading and saving take no lock themselves, which is
 * why the mutators can call them inside withFileLock.
 */
#include "StatusWidgets/WidgetStatusDataManager.h"

#include <chrono>
#include <string>
#include <system_error>

#include "StatusWidgets/WidgetSharedStore.h"
#include "platform/posix/FileContents.h"
#include "platform/posix/FileLock.h"

namespace fs = std::filesystem;

namespace {

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

WidgetStatusData WidgetStatusDataManager::load() {
    return load(WidgetSharedStore::containerURL());
}

WidgetStatusData WidgetStatusDataManager::load(const Container& container) {
    if (!container) return WidgetStatusData::fallback();
    // The record is a few hundred bytes; anything near the limit is not ours.
    const auto bytes = platform::posix::readFile(*container / fileName, 1 << 20);
    if (!bytes) return WidgetStatusData::fallback();
    // Text that does not decode also reads as the fallback, so a mutator then writes the defaults
    // plus its own change.
    return WidgetStatusData::decode(*bytes).value_or(WidgetStatusData::fallback());
}

void WidgetStatusDataManager::save(const WidgetStatusData& record, std::string_view name) {
    save(record, name, WidgetSharedStore::containerURL());
}

void WidgetStatusDataManager::save(const WidgetStatusData& record, std::string_view name,
                                   const Container& container) {
    if (!container) return;
    // Failed writes are silent: the widget keeps showing what it read before.
    try {
        platform::posix::writeFileAtomically(*container / name, record.encode(), 0644);
    } catch (const std::system_error&) {
    }
}

void WidgetStatusDataManager::withFileLock(const Container& container,
                                           const std::function<void()>& body) {
    if (!container) {
        body();
        return;
    }
    std::error_code error;
    // The named local keeps the lock until body has returned; an unnamed result would be destroyed
    // before body starts.
    const auto lock = platform::posix::FileLock::acquire(*container / lockFileName, error);
    body();
}

void WidgetStatusDataManager::markExitNodePending(bool force) {
    markExitNodePending(force, WidgetSharedStore::containerURL());
}

void WidgetStatusDataManager::markExitNodePending(bool force, const Container& container) {
    withFileLock(container, [&] {
        // Loaded inside the lock, so that a change saved by the previous holder is carried over
        // instead of being overwritten.
        WidgetStatusData record = load(container);
        record.exitNodePendingSince = secondsSince1970();
        save(record, fileName, container);
    });
    // Comes after the save, so that the reloaded timeline can read the new stamp.
    WidgetSharedStore::requestTimelineReload(force);
}

void WidgetStatusDataManager::setConnected(bool value, bool force) {
    setConnected(value, force, WidgetSharedStore::containerURL());
}

void WidgetStatusDataManager::setConnected(bool value, bool force, const Container& container) {
    withFileLock(container, [&] {
        WidgetStatusData record = load(container);
        record.isConnected = value;
        // Without its stamp the connection no longer counts in nextRefreshDate().
        record.connectionPendingSince.reset();
        save(record, fileName, container);
    });
    WidgetSharedStore::requestTimelineReload(force);
}
