#pragma once

#include <memory>

#include "platform/ui/views/View.h"
#include "share/targets/SkiffTargetViewModel.h"

// A row's device badge: the device's symbol on a filled circle, and in the bottom-right corner
// a ring of the same fill framing a dot that is green while the device is online.
struct DeviceStatusView : platform::ui::ViewModifiers<DeviceStatusView> {
    platform::ui::ObservedObject<SkiffTargetViewModel> viewModel;
    platform::ui::Color fillColor;
    platform::ui::Color onlineColor;
    platform::ui::Color offlineColor;
    double indicatorSizeFraction = 0.35;

    platform::ui::View body() const;
    // An equal badge is not evaluated again (the graph compares them member by member).
    friend bool operator==(const DeviceStatusView&, const DeviceStatusView&) = default;
};
