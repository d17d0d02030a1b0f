/*
 * Turns a send status into the small cell at the end of a device row. body() lays the view chosen
 * by statusPart() over a hidden line of text that fixes the height. A failure gets a view struct
 * of its own, because its popover needs state. The equality operator decides whether a cell can be
 * kept as drawn, so sameStatus() has to compare every value that statusPart() shows, not just the
 * case.
 */
#include "share/views/SkiffSendProgressView.h"

#include "BMDesign/Color.h"
#include "platform/foundation/bundle/ProcessInfo.h"
#include "platform/foundation/localization/Localization.h"
#include "platform/foundation/localization/StringFormat.h"

using namespace platform::ui;
using platform::foundation::NSLocalizedString;

namespace {

// The failure's label: a button that opens the reason in a popover, with the reason as its
// tooltip too.
struct SkiffSendFailureLabel : ViewModifiers<SkiffSendFailureLabel> {
    std::string reason;
    // May be empty, so it is tested before each call.
    std::function<void(bool)> onReasonPresented;
    // Set by the button; the popover holds a binding to it, so the same flag also tells when the
    // reason is closed.
    State<bool> isShowingReason{false};

    View body() const {
        // The handlers for change and disappearance capture this copy and not the view.
        auto callback = onReasonPresented;
        // Takes the reason by value, so the popover's content can still be built after body() has
        // returned.
        auto reasonView = [reason = reason] {
            return Text::verbatim(reason)
                .font(Font::callout)
                .textSelection(TextSelectability::enabled)
                .fixedSize(false, true)
                // Offered its 260 points even though the popover asks for the ideal size, so
                // that a long reason wraps instead of running on.
                .frame({.idealWidth = 260, .maxWidth = 260, .alignment = Alignment::leading})
                .padding(12);
        };
        View label = Button([this] { isShowingReason = true; },
                      HStack({.alignment = VerticalAlignment::center, .spacing = 4}, {
                          Text::verbatim(NSLocalizedString("sk_sendFailed")),
                          Image::systemName("info.circle"),
                      })
                          .foregroundStyle(BMDesign::Color::bmorange())
                          .contentShape(Rectangle()))
            .buttonStyle(ButtonStyle::plain)
            .help(LocalizedStringKey(reason));
        // From 15.1 the reason opens below its label only, even without room there; before, it
        // prefers below and moves above when it does not fit.
        label = platform::foundation::ProcessInfo::processInfo().isOperatingSystemAtLeast({15, 1, 0})
                    ? label.popover(isShowingReason.binding(), Edges::bottom, reasonView)
                    : label.popover(isShowingReason.binding(), Edge::bottom, reasonView);
        return label
            .onChange(isShowingReason.get(), std::function<void(const bool&)>([callback](const bool& shown) {
                          if (callback) callback(shown);
                      }))
            .onDisappear([callback] {
                // A label can go away with its popover open, for example when the status turns to
                // pending, and a listener could then be left at true. The call is also made when
                // the popover was never opened, so a listener has to accept a repeated false.
                if (callback) callback(false);
            });
    }
};

View statusPart(const SkiffSendStatus& status, const std::function<void(bool)>& onReasonPresented) {
    using Case = SkiffSendStatus::Case;
    switch (status.statusCase()) {
        case Case::sending:
            // The case has been checked by the switch, so getIf() is dereferenced without a null
            // test, here and in the cases below. Progress runs up to 1.0: a value of 0.4 fills 40%
            // of the bar.
            return ProgressView(status.getIf<SkiffSendStatus::Sending>()->progress, 1.0)
                .progressViewStyle(ProgressViewStyle::linear)
                .controlSize(ControlSize::small)
                .frame({.maxWidth = 80});
        case Case::sent: {
            const auto& sent = *status.getIf<SkiffSendStatus::Sent>();
            // 3 of 3 gives the green check mark, while 2 of 3 goes on to the orange triangle with
            // both numbers. 0 of 0 would count as everything sent.
            if (sent.count == sent.of) {
                return HStack({.alignment = VerticalAlignment::center}, {
                           Image::systemName("checkmark").frame(14, 14),
                           Text::verbatim(NSLocalizedString("sk_sentAll")),
                       })
                    .foregroundStyle(BMDesign::Color::bmgreen());
            }
            const std::string format = NSLocalizedString("sk_sent");
            return HStack({.alignment = VerticalAlignment::center}, {
                Image::systemName("exclamationmark.triangle").frame(14, 14)
                    .foregroundStyle(BMDesign::Color::bmorange()),
                View(Text::verbatim(platform::foundation::stringWithFormat(
                         format, {std::to_string(sent.count), std::to_string(sent.of)})))
                    .foregroundStyle(BMDesign::Color::bmorange()),
            });
        }
        case Case::failure:
            return View(SkiffSendFailureLabel{
                .reason = status.getIf<SkiffSendStatus::Failure>()->reason,
                .onReasonPresented = onReasonPresented,
            });
        // Draws nothing; the hidden text in body() keeps the row from changing height when a
        // status appears later.
        case Case::notSent: return EmptyView();
        case Case::pending: return Text::verbatim(NSLocalizedString("sk_waiting"));
        case Case::rejected: return Text::verbatim(NSLocalizedString("sk_rejected"));
    }
    return EmptyView();
}

// Statuses of the same case with the same payload.
bool sameStatus(const SkiffSendStatus& a, const SkiffSendStatus& b) {
    // Past this line both sides hold the same alternative, so the getIf() results of b are as
    // valid as those of a.
    if (a.statusCase() != b.statusCase()) return false;
    using Case = SkiffSendStatus::Case;
    switch (a.statusCase()) {
        case Case::sending:
            // An exact comparison: the smallest step in progress has to redraw the bar.
            return a.getIf<SkiffSendStatus::Sending>()->progress ==
                   b.getIf<SkiffSendStatus::Sending>()->progress;
        case Case::sent: {
            const auto& x = *a.getIf<SkiffSendStatus::Sent>();
            const auto& y = *b.getIf<SkiffSendStatus::Sent>();
            return x.count == y.count && x.of == y.of;
        }
        case Case::failure:
            return a.getIf<SkiffSendStatus::Failure>()->reason ==
                   b.getIf<SkiffSendStatus::Failure>()->reason;
        case Case::notSent:
        case Case::pending:
        case Case::rejected: return true;
    }
    return false;
}

}  // namespace

bool operator==(const SkiffSendProgressView& a, const SkiffSendProgressView& b) {
    return !a.onReasonPresented && !b.onReasonPresented && sameStatus(a.status, b.status);
}

View SkiffSendProgressView::body() const {
    // Trailing alignment keeps a narrow mark and a wide label flush with the same edge.
    return ZStack({.alignment = Alignment::trailing}, {
        // Takes no width but keeps the cell one text line high, also when the status shows
        // nothing.
        Text(LocalizedStringKey(" ")).hidden().fixedSize().frame(0.0),
        statusPart(status, onReasonPresented),
    });
}
