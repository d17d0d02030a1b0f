/*
 * Looks up the app group identifier in the main bundle's Info.plist and returns the string by
 * value.
 */
#include "core/settings/FileHelper.h"

#include "platform/foundation/bundle/Bundle.h"

std::optional<std::string> FileHelper::appGroupID() {
    const auto* value =
        platform::foundation::Bundle::main().objectForInfoDictionaryKey(appGroupIDKey);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}
