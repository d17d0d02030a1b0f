/*
 * Draws the share sheet's header, with the file icon, title and subtitle on the left and the info,
 * search and done controls on the right. Texts and icon are read from the observed selector model
 * each time the body is evaluated. Taps travel back through shared state for the search field and
 * the popover, and through the onDone callback. The info popover shows a help text with two
 * buttons that open web pages.
 */
#include "share/views/HeaderView.h"

#include <optional>

#include "BMDesign/Color.h"
#include "platform/foundation/bundle/ProcessInfo.h"
#include "platform/foundation/localization/Localization.h"
#include "platform/ui/workspace/NSWorkspace.h"
#include "share/views/SkiffLinks.h"

using namespace platform::ui;
using platform::foundation::NSLocalizedString;

namespace {

// A control's glyph: a symbol at a fraction of the control's side, centred in its square.
View glyph(const std::string& symbol, double size, FontWeight weight, double controlSize) {
    // The font size sets how large the symbol looks, the frame how much room it takes, so symbols
    // of different sizes still line up in equal squares.
    return Image::systemName(symbol)
        .font(Font::system(size, weight))
        .frame(controlSize, controlSize);
}

}  // namespace

View HeaderView::body() const {
    auto model = viewModel.get();
    // The model's texts are shown verbatim because they are finished strings, and a file name must
    // not be looked up as a localisation key. The subtitle is cut in the middle so that both the
    // start of the name and the size at its end stay readable. The text column takes all spare
    // width, which pushes the controls to the far edge.
    return HStack({.alignment = VerticalAlignment::center, .spacing = 8}, {
        model->icon().resizable().aspectRatio(ContentMode::fit).frame(iconSize, iconSize),
        VStack({.alignment = HorizontalAlignment::leading, .spacing = 1}, {
            Text::verbatim(model->title()).font(Font::headline).lineLimit(1),
            Text::verbatim(model->subtitle())
                .font(Font::subheadline)
                .foregroundStyle(HierarchicalStyle::secondary)
                .lineLimit(1)
                .truncationMode(TruncationMode::middle),
        })
            .frame({.maxWidth = infinity, .alignment = Alignment::leading}),
        controls(),
    });
}

View HeaderView::controls() const {
    auto model = viewModel.get();
    // Used for the symbol's colour only; the button reads the state again when it is pressed.
    const bool searching = searchVisible.get();
    // Button actions run after this function has returned, so they capture copies of the state
    // handle and the callback, not this view.
    auto search = searchVisible;
    auto done = onDone;
    // From 15.1 the system chooses the info popover's edge; before, it prefers the top. The
    // sheet's window has no room above its header, so either way it opens below.
    const std::optional<Edge> infoEdge =
        platform::foundation::ProcessInfo::processInfo().isOperatingSystemAtLeast({15, 1, 0})
            ? std::nullopt
            : std::optional<Edge>(Edge::top);

    // The button only ever sets this to true. The popover below gets a binding to the same state,
    // which decides whether it is shown.
    auto presented = popoverPresented.binding();
    // The content shape makes the whole square respond to clicks, not just the drawn lines of the
    // symbol.
    View info = Button([presented] { presented.set(true); },
                       glyph("info.circle", 0.57 * controlSize, FontWeight::regular, controlSize)
                           .foregroundStyle(HierarchicalStyle::secondary)
                           .contentShape(Rectangle()))
                    .buttonStyle(ButtonStyle::borderless)
                    .popover(popoverPresented.binding(), infoEdge,
                             [] { return View(InfoPopover{}).frame(260.0); });

    // Flips the value found at the moment of the press, inside the animation block so that what
    // depends on it animates. The label is needed because a bare symbol has no text to read out.
    View searchToggle =
        Button([search] { withAnimation(Animation::easeInOut(0.25), [&] { search.set(!search.get()); }); },
               glyph("magnifyingglass", 0.47 * controlSize, FontWeight::medium, controlSize)
                   .foregroundStyle(searching ? ShapeStyle(BMDesign::Color::blue500())
                                              : ShapeStyle(HierarchicalStyle::secondary))
                   .contentShape(Rectangle()))
            .buttonStyle(ButtonStyle::borderless)
            .accessibilityLabel(LocalizedStringKey("sk_search"));

    // The circle behind the glyph fills the control's square.
    View doneControl =
        Button([done] { if (done) done(); },
               ZStack({
                   Circle().fill(BMDesign::ShapeStyle::blue500()),
                   glyph("checkmark", 0.5 * controlSize, FontWeight::semibold, controlSize)
                       .foregroundStyle(Color::white),
               })
                   .frame(controlSize, controlSize)
                   .contentShape(Circle()))
            .buttonStyle(ButtonStyle::plain)
            .accessibilityLabel(LocalizedStringKey(model->actionButtonText));

    // The inner stack lets info and search sit at their own spacing, apart from the gap before the
    // done control.
    return HStack({.alignment = VerticalAlignment::center, .spacing = controlSpacing}, {
        HStack({.alignment = VerticalAlignment::center, .spacing = iconSpacing}, {info, searchToggle}),
        doneControl,
    });
}

// The result is dropped on purpose, so a page that cannot be opened leaves the popover as it is.
// Called from actions that capture nothing, so it has to work without an instance.
void InfoPopover::openURL(const platform::foundation::URL& url) {
    (void)NSWorkspace::shared().openURL(url);
}

View InfoPopover::body() const {
    // The width is fixed by the caller at 260 points; less 10 of padding on each side, 240 remain,
    // and the text keeps 232 after its own 4. Fixing only the vertical size lets the text wrap and
    // grow in height instead of being cut off. The labels stretch to the full width, so both
    // buttons come out equally wide.
    return VStack({.alignment = HorizontalAlignment::center}, {
                      Text::verbatim(NSLocalizedString("sk_info"))
                          .multilineTextAlignment(TextAlignment::leading)
                          .fixedSize(false, true)
                          .frame({.maxWidth = infinity, .alignment = Alignment::leading})
                          .padding(4),
                      Button([] { openURL(skifflinks::skiffDocsURL()); },
                             Text::verbatim(NSLocalizedString("sk_learnmore"))
                                 .frame({.maxWidth = infinity})),
                      Button([] { openURL(skifflinks::supportFormURL()); },
                             Text::verbatim(NSLocalizedString("sk_feedback"))
                                 .frame({.maxWidth = infinity})),
                  })
        .padding(10);
}
