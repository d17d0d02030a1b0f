#include "StatusWidgets/WidgetStatusDataManager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "StatusWidgets/WidgetSharedStore.h"

namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// To a temporary file beside the target, then renamed over it: readers see one whole version.
void writeAtomically(const fs::path& target, const std::string& bytes) {
    std::string tmpl =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return;
    const bool written = writeAll(fd, bytes) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(tmpl.c_str(), target.c_str()) != 0) ::unlink(tmpl.c_str());
}

// The whole file, or nothing on any error (missing, a folder, no access).
std::optional<std::string> readWholeFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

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
    const auto bytes = readWholeFile(*container / fileName);
    if (!bytes) return WidgetStatusData::fallback();
    return WidgetStatusData::decode(*bytes).value_or(WidgetStatusData::fallback());
}

void WidgetStatusDataManager::save(const WidgetStatusData& record, std::string_view name) {
    save(record, name, WidgetSharedStore::containerURL());
}

void WidgetStatusDataManager::save(const WidgetStatusData& record, std::string_view name,
                                   const Container& container) {
    if (!container) return;
    writeAtomically(*container / name, record.encode());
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
