#pragma once

#include <functional>

#include "platform/ui/views/View.h"
#include "share/send/SkiffSendStatus.h"

// The status cell at the trailing end of a target row: nothing before the first send, a
// waiting or declined note, a bar while uploading, a mark when sent, a clickable failure label
// whose tooltip and popover give the reason. Always one text line high.
struct SkiffSendProgressView : platform::ui::ViewModifiers<SkiffSendProgressView> {
    SkiffSendStatus status;
    // Told when the failure reason's popover opens (true) or closes (false).
    std::function<void(bool)> onReasonPresented;

    platform::ui::View body() const;
    // The same status and no callback on either side (callbacks cannot be compared): the graph
    // then keeps the cell as it is when its row is evaluated again, as rows are on every
    // keystroke that changes their marks.
    friend bool operator==(const SkiffSendProgressView& a, const SkiffSendProgressView& b);
};
