#pragma once

#include <functional>
#include <string>

// How the log sink treats a message: an optional external function first, then the system log.
struct LogSinkProps {
    // Receives every message that passes the verbose filter, already prefixed with its tag.
    std::function<void(const std::string&)> externalLogFn;
    bool useSystemLog = true;
    bool showVerboseMessages = false;
};
