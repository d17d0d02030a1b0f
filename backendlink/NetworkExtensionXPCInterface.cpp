/*
 * Describes the network extension's protocol, built afresh at each call: two methods that take no
 * arguments and differ in their reply, whose type must match what the callers of each selector
 * read from it.
 */
#include "backendlink/NetworkExtensionXPCInterface.h"

#include <string>
#include <vector>

using platform::xpc::ArgumentType;
using platform::xpc::Method;

platform::xpc::Interface networkExtensionXPCInterface() {
    return platform::xpc::Interface(std::string(kNetworkExtensionXPCInterfaceName),
                                    {Method{std::string(kRegisterSelector),
                                            {},
                                            std::vector<ArgumentType>{ArgumentType::boolean()}},
                                     Method{std::string(kLocalAPICredentialsSelector),
                                            {},
                                            std::vector<ArgumentType>{ArgumentType::data()}}});
}
