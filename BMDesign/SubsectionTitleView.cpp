/*
 * Builds the subheading as styled verbatim text, with no string-table lookup.
 */
#include "BMDesign/SubsectionTitleView.h"

using namespace platform::ui;

View SubsectionTitleView::body() const {
    return Text::verbatim(title)
        .font(Font::title3.weight(FontWeight::semibold))
        .foregroundStyle(HierarchicalStyle::secondary);
}
