/*
 * Keeps a map from class name to factory behind one mutex; registration fills it and the host's
 * lookup copies a factory out.
 */
#include "platform/extensionkit/host/PrincipalClass.h"

#include <map>
#include <mutex>

namespace platform::extensionkit {

namespace {

// Function-local statics are built on first use, so static objects elsewhere can register before
// main whatever their initialisation order.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, PrincipalClassFactory>& registry() {
    static std::map<std::string, PrincipalClassFactory> classes;
    return classes;
}

}  // namespace

void registerPrincipalClass(const std::string& name, PrincipalClassFactory factory) {
    std::lock_guard lock(registryMutex());
    // A later registration under the same name replaces the earlier one.
    registry()[name] = std::move(factory);
}

PrincipalClassFactory principalClassFactory(const std::string& name) {
    std::lock_guard lock(registryMutex());
    auto it = registry().find(name);
    return it == registry().end() ? PrincipalClassFactory{} : it->second;
}

}  // namespace platform::extensionkit
