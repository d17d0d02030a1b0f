/*
 * Sends one message to up to two destinations. log() first calls dispatchToSink(), which applies
 * the verbose filter, calls the external function and answers whether the system log is still
 * wanted; only then is the tag's system logger looked up. The props are the only state that
 * changes: each call works on one snapshot taken under the lock, and the setters swap in a new
 * one.
 */
#include "core/logging/BMLog.h"

#include <string>

#include "platform/concurrency/NeverDestroyed.h"

LogSink& BMLog::shared() {
    // Never destroyed: pool threads may log while the process exits.
    static platform::concurrency::NeverDestroyed<BMLog> instance(SystemLogger(), LogSinkProps{});
    return *instance;
}

BMLog::BMLog(SystemLogger logger, LogSinkProps props)
    : systemLogger(std::move(logger)), box(std::make_shared<const PropsBox>(std::move(props))) {}

std::shared_ptr<const BMLog::PropsBox> BMLog::currentBox() const {
    // Copying the pointer raises its count, so the box outlives a setter that swaps it out
    // meanwhile.
    lock.lock();
    auto current = box;
    lock.unlock();
    return current;
}

bool BMLog::dispatchToSink(std::string_view message, std::optional<LogTag> tag, bool verbose) {
    const auto current = currentBox();
    const LogSinkProps& props = current->props;
    // False here means neither destination gets the message.
    if (verbose && !props.showVerboseMessages) return false;
    if (props.externalLogFn) {
        // Called outside the lock, so the function may log itself.
        if (!tag) {
            props.externalLogFn(std::string(message));
        } else {
            std::string line;
            // Brackets and separator take 5 characters and the longest tag, backendManager, 14, so
            // 24 avoids a second allocation.
            line.reserve(message.size() + 24);
            line += "[";
            line += rawValue(*tag);
            line += "] - ";
            line += message;
            props.externalLogFn(line);
        }
    }
    return props.useSystemLog;
}

void BMLog::log(std::string_view message, std::optional<LogTag> tag, bool verbose,
                platform::oslog::OSLogType level) {
    if (!dispatchToSink(message, tag, verbose)) return;
    const auto& logger = systemLogger.logger(tag);
    if (logger.isEnabled(level)) logger.log(level, message);
}

LogSinkProps BMLog::props() const {
    return currentBox()->props;
}

void BMLog::setProps(LogSinkProps props) {
    auto replacement = std::make_shared<const PropsBox>(std::move(props));
    lock.lock();
    box.swap(replacement);
    lock.unlock();
    // The old box is released here, outside the lock.
}

void BMLog::setExternalLogFn(std::function<void(const std::string&)> fn) {
    // Read-modify-write under the lock so a concurrent setProps is not lost.
    lock.lock();
    LogSinkProps props = box->props;
    props.externalLogFn = std::move(fn);
    auto replacement = std::make_shared<const PropsBox>(std::move(props));
    box.swap(replacement);
    lock.unlock();
}
