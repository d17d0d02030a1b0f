/*
 * Gives callers one short call for each level and funnels them all into the virtual log(), so an
 * implementation handles filtering and output in one place. The choice of level also fixes the
 * verbose flag: debug() passes true, the other three pass false.
 */
#pragma once

#include <optional>
#include <string_view>

#include "core/logging/LogLevels.h"
#include "core/logging/LogSinkProps.h"
#include "core/logging/LogTag.h"
#include "platform/oslog/OSLogType.h"

// The process-wide log sink's interface. The level operations are thin entries into log(); a
// program carries only those its LogLevelSet names.
class LogSink {
  public:
    virtual ~LogSink() = default;

    // The level set is a template parameter so that the constraint is tested where the operation
    // is called; a missing level then fails only the code that uses it, not the inclusion of this
    // header.
    template <LogLevelSet Levels = kProgramLogLevels>
    requires(Levels.info) void info(std::string_view message,
                                    std::optional<LogTag> tag = std::nullopt) {
        log(message, tag, false, platform::oslog::OSLogType::info);
    }

    template <LogLevelSet Levels = kProgramLogLevels>
    requires(Levels.debug) void debug(std::string_view message,
                                      std::optional<LogTag> tag = std::nullopt) {
        // Being verbose, this message is dropped by BMLog unless showVerboseMessages is on,
        // whatever level the system log accepts.
        log(message, tag, true, platform::oslog::OSLogType::debug);
    }

    template <LogLevelSet Levels = kProgramLogLevels>
    requires(Levels.error) void error(std::string_view message,
                                      std::optional<LogTag> tag = std::nullopt) {
        log(message, tag, false, platform::oslog::OSLogType::error);
    }

    template <LogLevelSet Levels = kProgramLogLevels>
    requires(Levels.fault) void fault(std::string_view message,
                                      std::optional<LogTag> tag = std::nullopt) {
        log(message, tag, false, platform::oslog::OSLogType::fault);
    }

    virtual void log(std::string_view message, std::optional<LogTag> tag, bool verbose,
                     platform::oslog::OSLogType level) = 0;

    virtual LogSinkProps props() const = 0;
    virtual void setProps(LogSinkProps props) = 0;
    // Installs or removes (empty function) the external function, keeping the other props.
    virtual void setExternalLogFn(std::function<void(const std::string&)> fn) = 0;
};
