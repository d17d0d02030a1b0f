/*
 * Hands each diagnostic line to one process-wide handler, or to standard error while none is set.
 * The mutex guards just the handler pointer, not the writing.
 */
#include "platform/xpc/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace platform::xpc {
namespace {

std::mutex& handlerMutex() {
    static std::mutex mu;
    return mu;
}

std::shared_ptr<const LogHandler>& currentHandler() {
    static std::shared_ptr<const LogHandler> handler;
    return handler;
}

}  // namespace

void setLogHandler(LogHandler handler) {
    auto next = handler ? std::make_shared<const LogHandler>(std::move(handler)) : nullptr;
    std::lock_guard lock(handlerMutex());
    currentHandler() = std::move(next);
}

void logLine(std::string_view line) {
    std::shared_ptr<const LogHandler> handler;
    {
        std::lock_guard lock(handlerMutex());
        // This copy keeps the handler alive if another thread replaces it meanwhile. Calling it
        // unlocked lets a handler call setLogHandler without deadlock.
        handler = currentHandler();
    }
    if (handler) {
        (*handler)(line);
        return;
    }
    // One write per line, so lines from several threads do not interleave.
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace platform::xpc
