/*
 * Finds a program's entitlement property list, parses it and answers questions about its
 * application groups. forBundle() picks the source by the kind of bundle and turns each failure
 * into an empty dictionary, so callers get an object in every case and an absent list grants no
 * group. main() keeps the result for the running program, while forBundle() reads again on each
 * call.
 */
#include "platform/defaults/Entitlements.h"

#include <algorithm>

#include "platform/concurrency/NeverDestroyed.h"
#include "platform/defaults/DefaultsLog.h"
#include "platform/foundation/bundle/ElfSections.h"

namespace platform::defaults {

using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

// Takes the value by copy or move so that its dictionary can be moved out; a root of another kind
// gives an empty one.
PlistDictionary dictionaryOf(PlistValue root) {
    if (PlistDictionary* dict = root.dictionary()) return std::move(*dict);
    return {};
}

}  // namespace

const Entitlements& Entitlements::main() {
    static const concurrency::NeverDestroyed<Entitlements> entitlements(
        forBundle(foundation::Bundle::main()));
    return *entitlements;
}

Entitlements Entitlements::forBundle(const foundation::Bundle& bundle) {
    try {
        if (bundle.isBareExecutable()) {
            if (!bundle.executablePath()) return Entitlements({});
            auto bytes = foundation::readElfSection(*bundle.executablePath(), sectionName);
            if (!bytes) return Entitlements({});
            return Entitlements(dictionaryOf(PlistValue::parse(*bytes)));
        }
        auto path = bundle.pathForResource(resourceName);
        if (!path) return Entitlements({});
        return Entitlements(dictionaryOf(PlistValue::readFile(*path)));
    } catch (const std::exception& error) {
        defaultsLog().error("ignoring the entitlements of " + bundle.bundlePath().string() + ": " +
                            error.what());
        return Entitlements({});
    }
}

std::vector<std::string> Entitlements::applicationGroups() const {
    std::vector<std::string> groups;
    // A value that is not an array gives no groups, and elements that are not strings are skipped
    // without spoiling the rest.
    if (const PlistValue* value = values_.find(applicationGroupsKey); value && value->array()) {
        for (const PlistValue& element : *value->array())
            if (element.string()) groups.push_back(*element.string());
    }
    return groups;
}

bool Entitlements::allowsApplicationGroup(std::string_view group) const {
    const auto groups = applicationGroups();
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace platform::defaults
