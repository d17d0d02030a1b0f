/*
 * Sends each log entry to the systemd journal as one record of named fields, with the entry's type
 * mapped to a syslog priority.
 */
#include "platform/oslog/JournalBackend.h"

#include <errno.h>
#include <systemd/sd-journal.h>

namespace platform::oslog {

void JournalBackend::write(const LogEntry& entry) {
    // The message is always an argument, never a format: log lines may contain '%'.
    const int priority = syslogPriority(entry.type);
    // Both fields are left out when both are empty; if one is set, both are sent.
    if (entry.subsystem.empty() && entry.category.empty()) {
        sd_journal_send("MESSAGE=%s", entry.message.c_str(), "PRIORITY=%i", priority,
                        "SYSLOG_IDENTIFIER=%s", program_invocation_short_name, nullptr);
        return;
    }
    sd_journal_send("MESSAGE=%s", entry.message.c_str(), "PRIORITY=%i", priority, "SUBSYSTEM=%s",
                    entry.subsystem.c_str(), "CATEGORY=%s", entry.category.c_str(),
                    "SYSLOG_IDENTIFIER=%s", program_invocation_short_name, nullptr);
}

}  // namespace platform::oslog
