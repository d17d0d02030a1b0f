/*
 * Answers whether a bundle meets the daemon's requirement and remembers acceptances, so that an
 * unchanged bundle is not hashed again. A check takes the file stamps, looks them up in a
 * process-wide map under a mutex, runs the full check without the lock, then takes the stamps
 * again and stores the verdict only if both sets agree. Warming runs the same check on a separate
 * pool and drops its result, so what it leaves behind is the map entry.
 */
#include "sentinel/BundleCheck.h"

#include <sys/stat.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/codesign/CodeLocation.h"
#include "sentinel/SentinelMain.h"

namespace {

using Stamp = std::tuple<dev_t, ino_t, off_t, long, long, long, long>;

// The identity of the files a check reads, or nothing when one cannot be examined.
std::optional<std::vector<Stamp>> stampsOf(const std::string& bundlePath) {
    std::vector<Stamp> stamps;
    try {
        const auto code = platform::codesign::CodeLocation::resolve(bundlePath);
        // Nothing here means that check neither reuses a verdict nor keeps one.
        if (!code.isBundle()) return std::nullopt;
        std::vector<std::filesystem::path> files = {code.executable, code.signatureFile()};
        if (code.infoPlist) files.push_back(*code.infoPlist);
        for (const auto& file : files) {
            struct stat st {};
            if (::stat(file.c_str(), &st) != 0) return std::nullopt;
            // The change time also moves when a file's modification time is set back by hand, so
            // such an edit still shows.
            stamps.emplace_back(st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec,
                                st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return stamps;
}

struct Verdicts {
    std::mutex mu;
    std::map<std::string, std::vector<Stamp>> accepted;
};

Verdicts& verdicts() {
    // Never destroyed, so a check on a pool thread cannot find the mutex or the map gone during
    // exit.
    static Verdicts* const instance = new Verdicts();
    return *instance;
}

// Checks hash files: on a small pool of their own, so that a slow one holds up no connection.
boost::asio::thread_pool& checkPool() {
    static boost::asio::thread_pool* const pool = new boost::asio::thread_pool(2);
    return *pool;
}

}  // namespace

platform::codesign::PeerCheck BundleCheck::check(const std::string& bundlePath) {
    const auto before = stampsOf(bundlePath);
    if (before) {
        std::lock_guard lock(verdicts().mu);
        auto it = verdicts().accepted.find(bundlePath);
        if (it != verdicts().accepted.end() && it->second == *before)
            return {true, "unchanged since it was checked"};
    }
    // Runs without the lock, so two callers may check the same path at once; each then records its
    // own outcome.
    auto result =
        platform::codesign::checkBundleAgainstRequirement(bundlePath, kSentinelRequirement);
    // Kept only when nothing changed while the check read the files.
    const auto after = stampsOf(bundlePath);
    std::lock_guard lock(verdicts().mu);
    auto& accepted = verdicts().accepted;
    if (result.accepted && before && after && *before == *after) {
        // Bounds the map: with 64 paths held, the next store empties it first, and a dropped path
        // costs one more full check.
        if (accepted.size() >= 64) accepted.clear();
        accepted[bundlePath] = *after;
    } else {
        accepted.erase(bundlePath);
    }
    return result;
}

void BundleCheck::warm(const std::string& bundlePath) {
    boost::asio::post(checkPool(), [bundlePath] { (void)check(bundlePath); });
}

void BundleCheck::stop() {
    // The order matters: join alone would first work through everything still queued.
    checkPool().stop();
    checkPool().join();
}
