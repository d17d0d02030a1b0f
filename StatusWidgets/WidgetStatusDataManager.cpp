#include "StatusWidgets/WidgetStatusDataManager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "StatusWidgets/WidgetSharedStore.h"
#include "platform/foundation/files/FileContents.h"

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
    const auto bytes = platform::foundation::readWholeFile(*container / fileName);
    if (!bytes) return WidgetStatusData::fallback();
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
        platform::foundation::writeFileAtomically(*container / name, record.encode(), 0644);
    } catch (const std::system_error&) {
    }
}

void WidgetStatusDataManager::withFileLock(const Container& container,
                                           const std::function<void()>& body) {
    if (!container) {
        body();
        return;
    }
    const fs::path lockPath = *container / lockFileName;
    const int fd = ::open(lockPath.c_str(), O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        body();
        return;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    body();
    if (rc == 0) ::flock(fd, LOCK_UN);
    ::close(fd);
}

void WidgetStatusDataManager::markExitNodePending(bool force) {
    markExitNodePending(force, WidgetSharedStore::containerURL());
}

void WidgetStatusDataManager::markExitNodePending(bool force, const Container& container) {
    withFileLock(container, [&] {
        WidgetStatusData record = load(container);
        record.exitNodePendingSince = secondsSince1970();
        save(record, fileName, container);
    });
    WidgetSharedStore::requestTimelineReload(force);
}

void WidgetStatusDataManager::setConnected(bool value, bool force) {
    setConnected(value, force, WidgetSharedStore::containerURL());
}

void WidgetStatusDataManager::setConnected(bool value, bool force, const Container& container) {
    withFileLock(container, [&] {
        WidgetStatusData record = load(container);
        record.isConnected = value;
        record.connectionPendingSince.reset();
        save(record, fileName, container);
    });
    WidgetSharedStore::requestTimelineReload(force);
}
