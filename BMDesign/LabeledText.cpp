/*
 * Lays out a title and, when there is one, a selectable value beside it in the secondary colour.
 */
#include "BMDesign/LabeledText.h"

#include "BMDesign/Color.h"

using namespace platform::ui;

LabeledText::LabeledText(std::string title, std::optional<std::string> value)
    : title(std::move(title)), value(std::move(value)) {}

View LabeledText::body() const {
    // The closure's capture is evaluated even without a value, so value_or is needed: value()
    // would throw there.
    return HStack({.alignment = VerticalAlignment::center},
                  {
                      Text::verbatim(title).foregroundStyle(BMDesign::ShapeStyle::bmprimary()),
                      If(value.has_value(),
                         [shown = value.value_or("")] {
                             // The unlimited frame takes the spare width, which pushes the value
                             // to the trailing edge.
                             return Text::verbatim(shown)
                                 .foregroundStyle(BMDesign::ShapeStyle::bmsecondary())
                                 .multilineTextAlignment(TextAlignment::trailing)
                                 .frame({.maxWidth = infinity, .alignment = Alignment::trailing})
                                 .textSelection(TextSelectability::enabled);
                         }),
                  });
}
