#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::xpc {

// Tells whether a process has executed another program since a point in time. A listener takes
// that point just before it reads the executable it checks, and asks again for every message, so
// that a verified process cannot hand its connection to an image nobody checked.
//
// The sound source is the kernel's process-events connector (netlink, PROC_EVENT_EXEC; open to
// root): the kernel queues the event while it executes the new image, so by the time that image
// has written a message the event is waiting. Events are read all the time on a thread of the
// monitor and once more before each answer; a lost event (the queue overflowed) counts as an exec
// of every watched process. Where the connector is not available (not root, another network
// namespace, BM_XPC_EXEC_EVENTS=off) an address-space fingerprint from /proc/PID/stat stands in:
// weaker, because a process can turn address randomisation off for itself.
class ExecWatch {
  public:
    // Starts watching `pid`, pinned by `pidfd` (a process descriptor of it, kept open by the
    // caller for the watch's life). Throws PeerIdentityError when the process cannot be examined.
    ExecWatch(pid_t pid, int pidfd);
    ~ExecWatch();
    ExecWatch(const ExecWatch&) = delete;
    ExecWatch& operator=(const ExecWatch&) = delete;

    // Makes now the point that later questions compare with.
    void rebase();
    // Nothing while the process still runs the image it ran at the last rebase; else why not.
    std::optional<std::string> changed() const;

    // Which source this watch uses: "process events" or "address-space fingerprint".
    const char* source() const;

  private:
    pid_t pid_;
    int pidfd_;
    bool events_;
    std::uint64_t execs_ = 0;
    std::uint64_t lost_ = 0;
    std::string fingerprint_;
};

// Whether this process receives the kernel's process events (probed once, on first use).
bool processEventsAvailable();

}  // namespace platform::xpc
