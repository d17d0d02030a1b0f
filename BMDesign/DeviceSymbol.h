#pragma once

// The system symbol that stands for a device.
struct DeviceSymbol {
    static constexpr const char* systemName = "desktopcomputer";

    DeviceSymbol() = delete;
};
