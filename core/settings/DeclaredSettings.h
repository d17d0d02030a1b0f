#pragma once

#include "core/settings/SettingType.h"

// The settings the widget reads, each made on first use and kept for the process.
const SettingType<bool>& vpnOnDemandIsUserConfiguredSetting();
const SettingType<bool>& forceEnabledSetting();
const SettingType<bool>& alwaysOnEnabledSetting();
