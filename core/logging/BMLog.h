#pragma once

#include <memory>

#include "core/logging/LogSink.h"
#include "core/logging/SystemLogger.h"
#include "platform/concurrency/UnfairLock.h"

// The log sink of a program: offers each message to the external function, then writes it to
// the system log under the tag's logger.
class BMLog final : public LogSink {
  public:
    // Created on first use with default props: no external function, system log on, verbose off.
    static LogSink& shared();

    BMLog(SystemLogger systemLogger, LogSinkProps props);

    void log(std::string_view message, std::optional<LogTag> tag, bool verbose,
             platform::oslog::OSLogType level) override;

    // Offers the message to the external function; answers whether the system log is written.
    bool dispatchToSink(std::string_view message, std::optional<LogTag> tag, bool verbose);

    LogSinkProps props() const override;
    void setProps(LogSinkProps props) override;
    void setExternalLogFn(std::function<void(const std::string&)> fn) override;

  private:
    // Props are never changed in place: a change replaces the whole box, so a reader that took
    // the box under the lock can use it after releasing the lock.
    class PropsBox {
      public:
        explicit PropsBox(LogSinkProps p) : props(std::move(p)) {}
        const LogSinkProps props;
    };

    std::shared_ptr<const PropsBox> currentBox() const;

    const SystemLogger systemLogger;
    mutable platform::concurrency::UnfairLock lock;
    std::shared_ptr<const PropsBox> box;
};
