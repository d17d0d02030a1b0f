#pragma once

namespace platform::net {

// How a session loads: the part of the platform's default configuration that our sessions
// honour.
struct URLSessionConfiguration {
    static URLSessionConfiguration defaultConfiguration() { return {}; }

    // Connections a session keeps to one host (host and port) at most, idle kept-alive ones
    // included; further tasks for that host wait, in the order they were resumed, for one of
    // them to become free.
    int httpMaximumConnectionsPerHost = 6;
};

}  // namespace platform::net
