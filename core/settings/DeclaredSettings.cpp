/*
 * Builds three Boolean setting descriptors that differ only in key and title, and hands them out
 * by reference. Each accessor holds its descriptor in a function-local static, so the first call
 * constructs it, concurrent first calls still construct it once, and later calls return the same
 * object.
 */
#include "core/settings/DeclaredSettings.h"

#include "core/settings/BooleanSetting.h"
#include "platform/concurrency/NeverDestroyed.h"

namespace {

// Shared with the backend, loggable, false unless set, shown under General.
BooleanSetting sharedGeneralFlag(std::string key, std::string title) {
    // The braces stand for no legacy keys; the flags then follow the order given above: shared,
    // loggable, default value.
    return BooleanSetting(std::move(key), std::move(title), {}, true, true, false,
                          {SettingCategory::general});
}

}  // namespace

const SettingType<bool>& vpnOnDemandIsUserConfiguredSetting() {
    static const platform::concurrency::NeverDestroyed<BooleanSetting> setting(sharedGeneralFlag(
        "VPNOnDemandIsUserConfigured", "VPN On-Demand Rules were manually set by the user"));
    return *setting;
}

const SettingType<bool>& forceEnabledSetting() {
    static const platform::concurrency::NeverDestroyed<BooleanSetting> setting(
        sharedGeneralFlag("ForceEnabled", "Force Enabled Connection Toggle"));
    return *setting;
}

const SettingType<bool>& alwaysOnEnabledSetting() {
    static const platform::concurrency::NeverDestroyed<BooleanSetting> setting(
        sharedGeneralFlag("AlwaysOn.Enabled", "Always On - Enabled"));
    return *setting;
}
