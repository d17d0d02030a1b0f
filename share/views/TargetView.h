#pragma once

#include <memory>

#include "platform/ui/views/View.h"
#include "share/send/SkiffSender.h"
#include "share/targets/SkiffTargetViewModel.h"

// One device of the list: badge, name and OS, and the send status; a click sends all files to
// it unless a send to it is waiting or running. Followed by its own divider.
struct TargetView : platform::ui::ViewModifiers<TargetView> {
    platform::ui::ObservedObject<SkiffTargetViewModel> viewModel;
    platform::ui::ObservedObject<SkiffSender> sender;
    double separatorInset = 20;

    // Not while the sender is pending or sending.
    bool canSend() const;
    static bool canSend(const SkiffSender& sender);
    // The row's click: schedules a send of every file to the row's target (checked again now).
    void send() const;
    static void send(const SkiffTargetViewModel& viewModel,
                     const std::shared_ptr<SkiffSender>& sender);

    platform::ui::View body() const;
    // Equal rows are not evaluated again (the graph compares them member by member).
    friend bool operator==(const TargetView&, const TargetView&) = default;
};
