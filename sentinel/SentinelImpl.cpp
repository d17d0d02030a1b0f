#include "sentinel/SentinelImpl.h"

#include <cstdlib>
#include <exception>

#include "core/logging/BMLog.h"
#include "platform/process/Process.h"
#include "sentinel/SentinelType.h"

namespace {

// How an optional text reads in the log: nil, or Optional("...").
std::string describe(const std::optional<std::string>& value) {
    return value ? "Optional(\"" + *value + "\")" : "nil";
}

// An NSString argument that arrives as nil reads as an empty text.
std::string textArgument(const platform::xpc::Value& value) {
    if (const std::string* text = value.string()) return *text;
    return {};
}

}  // namespace

std::string restartProgramPath() {
    if (const char* path = std::getenv("BM_SUDO_PATH"); path && *path) return path;
    return "/usr/bin/sudo";
}

void SentinelImpl::setAutoRestartEnabled(bool enabled, std::string path, std::string name,
                                         const Reply& with) {
    BMLog::shared().info(std::string("autoRestartEnabled=") + (enabled ? "true" : "false") +
                             ", userName=" + name + ", appBundlePath=" + path,
                         LogTag::sentinel);
    autoRestartEnabled = enabled;
    appBundlePath = std::move(path);
    userName = std::move(name);
    if (with) with(std::nullopt);
}

void SentinelImpl::restartGUI() {
    LogSink& log = BMLog::shared();
    if (!autoRestartEnabled) {
        log.info("Autorestart is disabled, not restarting Brindlemesh", LogTag::sentinel);
        return;
    }
    if (!appBundlePath || appBundlePath->empty()) {
        log.error("App bundle path was invalid: " + describe(appBundlePath), LogTag::sentinel);
        return;
    }
    if (!userName || userName->empty()) {
        log.error("User name was invalid: " + describe(userName), LogTag::sentinel);
        return;
    }
    if (c > 9) return;
    c += 1;
    if (runRestartCommand(*userName, *appBundlePath)) {
        log.info("GUI restart issued successfully", LogTag::sentinel);
    } else {
        log.error("Failed to restart Brindlemesh: terminationStatus was != 0", LogTag::sentinel);
    }
}

bool SentinelImpl::runRestartCommand(const std::string& name, const std::string& path) {
    // Separate arguments, no shell: the user name and path come from the peer.
    platform::process::Process process(restartProgramPath(),
                                       {"-i", "-u", name, "open", "-a", path});
    try {
        process.launch();
    } catch (const std::exception&) {
        return false;
    }
    process.waitUntilExit();
    return process.terminationStatus() == 0;
}

void SentinelImpl::invoke(const std::string& selector, std::vector<platform::xpc::Value> arguments,
                          std::optional<platform::xpc::ReplyBlock> reply) {
    // The connection has checked the selector and the argument kinds against the interface.
    if (selector != kSetAutoRestartSelector || arguments.size() != 3) return;
    const bool* enabled = arguments[0].boolean();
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
