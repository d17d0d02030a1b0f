/*
 * Keeps what one peer said about restarting its app and relaunches that app as the peer's user. A
 * message enters through invoke, which unpacks it for setAutoRestartEnabled; that stores the
 * values and warms the bundle verdict. Later restartGUI tests the stored values, counts the
 * attempt, checks the bundle on a pool thread and starts the command through runAndAwait. A
 * restart that stops early calls done too, when one was given.
 */
#include "sentinel/SentinelImpl.h"

#include <pwd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "core/logging/BMLog.h"
#include "sentinel/BundleCheck.h"
#include "sentinel/LogText.h"
#include "sentinel/RestartCommand.h"
#include "sentinel/SentinelMain.h"
#include "sentinel/SentinelType.h"

namespace {

// An NSString argument that arrives as nil reads as an empty text.
std::string textArgument(const platform::xpc::Value& value) {
    if (const std::string* text = value.string()) return *text;
    return {};
}

// How long the restart command may run before it counts as failed. BM_RESTART_TIMEOUT_MS.
std::chrono::milliseconds restartTimeout() {
    if (const char* value = std::getenv("BM_RESTART_TIMEOUT_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(value, &end, 10);
        // The whole text must be a positive number: "500" gives half a second, while "500ms", "0",
        // "-1" and an empty text fall through to the default.
        if (end != value && *end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
    }
    return std::chrono::seconds(30);
}

// The bundle check reads and hashes the app's executable: on a small pool of its own, so that a
// slow check holds up no connection.
boost::asio::thread_pool& relaunchPool() {
    // Never destroyed, because a pool's destructor joins its threads and could hold up exit behind
    // a slow check.
    static boost::asio::thread_pool* const pool = new boost::asio::thread_pool(2);
    return *pool;
}

}  // namespace

std::string restartProgramPath() {
    // A variable that is set but empty counts as unset.
    if (const char* path = std::getenv("BM_SUDO_PATH"); path && *path) return path;
    return "/usr/bin/sudo";
}

std::optional<std::string> userNameMismatch(const std::string& name, uid_t uid) {
    // After -u, sudo reads text such as "#0" as a numeric uid and not as a name, so this form is
    // refused before the lookup.
    if (name.empty() || name.front() == '-' || name.front() == '#')
        return std::string("it is no user name");
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A name that does not exist also returns 0 and only leaves found null, so both are tested.
    // The reentrant call is used because the plain one shares a static result between threads.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::string("no such user");
    if (found->pw_uid != uid) {
        return "it names uid " + std::to_string(found->pw_uid) + ", the app runs as uid " +
               std::to_string(uid);
    }
    return std::nullopt;
}

std::optional<std::string> unsafeBundlePath(const std::string& path) {
    // Asking for a leading slash also refuses text that open could take for an option, such as
    // "-a/Brindlemesh.app".
    if (path.empty() || path.front() != '/') return std::string("it is not an absolute path");
    for (const char ch : path) {
        // Where char is signed, a byte of a non-ASCII character is negative: 0xC3 would be -61 and
        // pass for a control character below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '$' || c == '`' || c < 0x20 || c == 0x7f)
            return std::string("it holds characters the login shell would expand");
    }
    return std::nullopt;
}

SentinelImpl::SentinelImpl(uid_t uid) : peerUid(uid) {}

void SentinelImpl::setAutoRestartEnabled(bool enabled, std::string path, std::string name,
                                         const Reply& with) {
    BMLog::shared().info(std::string("autoRestartEnabled=") + (enabled ? "true" : "false") +
                             ", userName=" + logText(name) + ", appBundlePath=" + logText(path),
                         LogTag::sentinel);
    // The relaunch checks the bundle again; checked now, an unchanged one is not hashed twice.
    if (enabled && !unsafeBundlePath(path)) BundleCheck::warm(path);
    autoRestartEnabled = enabled;
    // Moved only now, since the log line and the warm-up above still read both texts. A later call
    // replaces all three values but leaves c alone, so configuring again gives back no used
    // attempts.
    appBundlePath = std::move(path);
    userName = std::move(name);
    if (with) with(std::nullopt);
}

void SentinelImpl::restartGUI(std::function<void()> done) {
    LogSink& log = BMLog::shared();
    // Holds done by reference and so serves only the early returns; after the count check, done is
    // moved into the pool task.
    auto finish = [&done] {
        if (done) done();
    };
    if (!autoRestartEnabled) {
        log.info("Autorestart is disabled, not restarting Brindlemesh", LogTag::sentinel);
        return finish();
    }
    if (!appBundlePath || appBundlePath->empty()) {
        log.error("App bundle path was invalid: " + describe(appBundlePath), LogTag::sentinel);
        return finish();
    }
    if (!userName || userName->empty()) {
        log.error("User name was invalid: " + describe(userName), LogTag::sentinel);
        return finish();
    }
    // Looked up at each restart and not when the name was stored, so the account database is
    // judged as it stands now.
    if (auto why = userNameMismatch(*userName, peerUid)) {
        log.error("User name was invalid: " + describe(userName) + ": " + *why, LogTag::sentinel);
        return finish();
    }
    if (auto why = unsafeBundlePath(*appBundlePath)) {
        log.error("App bundle path was invalid: " + describe(appBundlePath) + ": " + *why,
                  LogTag::sentinel);
        return finish();
    }
    // The first ten attempts find c at 0 to 9 and pass; the eleventh finds 10 and ends here
    // without a log line.
    if (c > 9) return finish();
    // Counted before the bundle check, so a rejected bundle or a failed command uses up an
    // attempt, while the returns above do not.
    c += 1;
    const std::string name = *userName;
    const std::string path = *appBundlePath;
    // The instance may be gone by the time the check is done; the restart needs only the values.
    boost::asio::post(relaunchPool(), [name, path, done = std::move(done)]() mutable {
        const auto check = BundleCheck::check(path);
        LogSink& log = BMLog::shared();
        if (!check.accepted) {
            log.error(
                "App bundle path was invalid: " + describe(path) + ": " + logText(check.reason),
                LogTag::sentinel);
            if (done) done();
            return;
        }
        runRestartCommand(name, path, [done = std::move(done)](bool succeeded) {
            LogSink& log = BMLog::shared();
            if (succeeded) {
                log.info("GUI restart issued successfully", LogTag::sentinel);
            } else {
                log.error("Failed to restart Brindlemesh: terminationStatus was != 0",
                          LogTag::sentinel);
            }
            if (done) done();
        });
    });
}

void SentinelImpl::runRestartCommand(const std::string& name, const std::string& path,
                                     std::function<void(bool)> done) {
    // Separate arguments, no shell: the user name and path come from the peer.
    runAndAwait(restartProgramPath(), {"-i", "-u", name, "open", "-a", path}, restartTimeout(),
                std::move(done));
}

// Turns one message into a call of setAutoRestartEnabled; another selector or argument count is
// dropped without a reply.
void SentinelImpl::invoke(const std::string& selector, std::vector<platform::xpc::Value> arguments,
                          std::optional<platform::xpc::ReplyBlock> reply) {
    // The connection has checked the selector and the argument kinds against the interface.
    if (selector != kSetAutoRestartSelector || arguments.size() != 3) return;
    const bool* enabled = arguments[0].boolean();
    // A missing boolean reads as false, which leaves restarting off. The lambda may hold reply by
    // reference because setAutoRestartEnabled calls it before returning and does not keep it.
    setAutoRestartEnabled(enabled && *enabled, textArgument(arguments[1]),
                          textArgument(arguments[2]),
                          [&reply](std::optional<platform::xpc::Error> error) {
                              if (!reply) return;
                              if (error)
                                  (*reply)({platform::xpc::Value(*error)});
                              else
                                  (*reply)({platform::xpc::Value()});
                          });
}
