/*
 * Describes the one method the daemon exports; its argument kinds must keep the order in which
 * SentinelImpl::invoke reads them: boolean, bundle path, user name.
 */
#include "sentinel/SentinelType.h"

#include <string>

using platform::xpc::ArgumentType;

platform::xpc::Interface sentinelInterface() {
    return platform::xpc::Interface(
        "SentinelType", {platform::xpc::Method{std::string(kSetAutoRestartSelector),
                                               {ArgumentType::boolean(), ArgumentType::string(),
                                                ArgumentType::string()},
                                               std::vector<ArgumentType>{ArgumentType::error()}}});
}
