/*
 * Describes the GUI protocol to the XPC layer as a table of three methods, built anew on each call
 * from the names and selectors in the header.
 */
#include "backendlink/GUIXPCInterface.h"

#include <string>
#include <vector>

using platform::xpc::ArgumentType;
using platform::xpc::Method;

platform::xpc::Interface guiXPCInterface() {
    // Each entry gives the selector, the request's argument types and then the reply's. The
    // responseHandler part of a selector is represented by the reply list, not as an argument.
    return platform::xpc::Interface(std::string(kGUIXPCInterfaceName),
                                    {Method{std::string(kShowNotificationSelector),
                                            {ArgumentType::object("UNNotificationContent")},
                                            std::vector<ArgumentType>{ArgumentType::boolean()}},
                                     Method{std::string(kPokeGUISelector),
                                            {ArgumentType::string()},
                                            std::vector<ArgumentType>{ArgumentType::string()}},
                                     Method{std::string(kSetOnDemandSelector),
                                            {ArgumentType::boolean()},
                                            std::vector<ArgumentType>{ArgumentType::boolean()}}});
}
