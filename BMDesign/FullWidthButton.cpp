/*
 * Builds a button from a title, an optional symbol and an optional spinner. The tint choice sets
 * both the button's colour and the label colour, which title and spinner share; pressing runs the
 * caller's action inside an animation.
 */
#include "BMDesign/FullWidthButton.h"

#include "BMDesign/Color.h"

using namespace platform::ui;

FullWidthButton::FullWidthButton(std::string title, std::optional<std::string> systemImage,
                                 Tint tint, bool isShowingSpinner, std::function<void()> action)
    : title(std::move(title)),
      systemImage(std::move(systemImage)),
      tint(tint),
      action(std::move(action)),
      isShowingSpinner(isShowingSpinner) {}

platform::ui::Color FullWidthButton::buttonTint(Tint tint) {
    return tint == Tint::primary ? BMDesign::Color::blue500()
                                 : BMDesign::Color::mutedButtonBackground();
}

platform::ui::Color FullWidthButton::labelColor(Tint tint) {
    return tint == Tint::primary ? platform::ui::Color::white : BMDesign::Color::bmprimary();
}

View FullWidthButton::body() const {
    const platform::ui::Color label = labelColor(tint);
    // This local title hides the member of the same name, hence this->title. The explicit View
    // gives both branches one type.
    View title = systemImage ? Label(Text::verbatim(this->title), Image::systemName(*systemImage))
                             : View(Text::verbatim(this->title));
    // Equal minimum and maximum heights keep the row at 35 points when the spinner comes or goes.
    View content = HStack({.alignment = VerticalAlignment::center, .spacing = 5},
                          {
                              title.foregroundStyle(label),
                              If(isShowingSpinner, ProgressView().tint(label)),
                          })
                       .frame({.maxWidth = infinity,
                               .minHeight = 35,
                               .maxHeight = 35,
                               .alignment = Alignment::center});
    // The closure holds its own copy of the action, so it does not depend on this view value
    // staying alive. State changes the action makes are animated by the surrounding call.
    return Button([action = action] { withAnimation(Animation::defaultAnimation(), action); },
                  std::move(content))
        .font(Font::body.weight(FontWeight::medium))
        .buttonStyle(ButtonStyle::borderedProminent)
        .tint(buttonTint(tint))
        .frame({.maxWidth = 300, .alignment = Alignment::center});
}
