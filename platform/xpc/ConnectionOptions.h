#pragma once

namespace platform::xpc {

// `privileged` names a service of the system (a daemon run by root), whose socket lives under
// BM_XPC_DIR; without it the service is the user's own, under BM_XPC_USER_DIR.
enum class ConnectionOptions : unsigned { none = 0, privileged = 1u << 0 };

inline bool hasOption(ConnectionOptions options, ConnectionOptions option) {
    return (static_cast<unsigned>(options) & static_cast<unsigned>(option)) != 0;
}

}  // namespace platform::xpc
