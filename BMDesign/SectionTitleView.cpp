/*
 * Builds the heading from verbatim text, so a title that looks like a string-table key stays
 * unchanged.
 */
#include "BMDesign/SectionTitleView.h"

using namespace platform::ui;

View SectionTitleView::body() const {
    return Text::verbatim(title)
        .font(Font::title.weight(FontWeight::regular))
        .foregroundStyle(HierarchicalStyle::primary)
        .padding(Edges::bottom, 3);
}
