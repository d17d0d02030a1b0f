/*
 * Draws one device row and starts a send when it is clicked. A click goes to the static send(),
 * which tests the sender's status and schedules the send; when the answer about approval arrives,
 * it is passed with the target to startSendAfterApproval(). The row redraws from its observed
 * model and sender.
 */
#include "share/views/TargetView.h"

#include "BMDesign/Color.h"
#include "BMDesign/ViewExtensions.h"
#include "share/views/DeviceStatusView.h"
#include "share/views/SkiffSendProgressView.h"

using namespace platform::ui;

bool TargetView::canSend(const SkiffSender& sender) {
    switch (sender.sendStatus->statusCase()) {
        case SkiffSendStatus::Case::sending:
        case SkiffSendStatus::Case::pending: return false;
        // Finished states allow another send, so a failed, declined or completed row can be
        // clicked again.
        default: return true;
    }
}

bool TargetView::canSend() const { return canSend(*sender); }

void TargetView::send(const SkiffTargetViewModel& viewModel,
                      const std::shared_ptr<SkiffSender>& sender) {
    // The tint was decided when the row was drawn, and the status may have changed since; a second
    // click on a waiting row ends here.
    if (!canSend(*sender)) return;
    FileTarget target = viewModel.target;
    std::weak_ptr<SkiffSender> weakSender = sender;
    // The completion may come after the row is gone: it holds the sender weakly and a copy of
    // the target, never the row.
    sender->scheduleSend([weakSender, target](bool approved) {
        // If the sender no longer exists, lock() gives null and the answer is dropped.
        if (auto sender = weakSender.lock()) sender->startSendAfterApproval(approved, target);
    });
}

void TargetView::send() const { send(*viewModel, sender.get()); }

View TargetView::body() const {
    // Kept as a pointer of its own so that the tap handler can own the model without referring to
    // this view.
    auto model = viewModel.get();
    View row = HStack({.alignment = VerticalAlignment::center, .spacing = 10}, {
        View(DeviceStatusView{
                 .viewModel = viewModel,
                 .fillColor = BMDesign::Color::gray300(),
                 .onlineColor = BMDesign::Color::bmgreen(),
                 .offlineColor = BMDesign::Color::gray500(),
                 .indicatorSizeFraction = 0.35,
             })
            .frame(32, 32)
            .padding(4),
        VStack({.alignment = HorizontalAlignment::leading}, {
            Text(model->deviceName->attributedString()),
            Text(model->deviceDescription->attributedString())
                .font(Font::caption)
                .foregroundStyle(HierarchicalStyle::secondary),
        })
            .frame({.maxWidth = infinity, .alignment = Alignment::leading}),
        View(SkiffSendProgressView{.status = sender->sendStatus.get(), .onReasonPresented = {}})
            .padding(Edges::trailing, 8),
    })
                   .frame({.maxWidth = infinity})
                   .contentShape(Rectangle());
    // The row and its divider, 8 apart as the list's stack sets them.
    return VStack({.spacing = 8}, {
        BMDesign::hoverTint(row, 6, canSend())
            .onTapGesture([model, sender = sender.get()] { send(*model, sender); }),
        Divider().padding(Edges::horizontal, separatorInset),
    });
}
