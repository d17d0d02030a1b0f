/*
 * Lays out both kinds of section header through one helper, which sets the title as a headline and
 * pushes it to the leading side with a spacer.
 */
#include "share/views/SectionHeader.h"

using namespace platform::ui;

namespace {

View header(Text title) {
    return HStack({.alignment = VerticalAlignment::center}, {
                      title.font(Font::headline),
                      Spacer(),
                  })
        .frame({.maxWidth = infinity, .maxHeight = infinity});
}

}  // namespace

View SectionHeader::body() const { return header(Text(title)); }

View SimpleSectionHeader::body() const { return header(Text::verbatim(title)); }
