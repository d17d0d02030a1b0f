/*
 * Builds what the sheet shows in place of the device list, as a bare "no results" line or as a
 * headline with a note and a link to the guide. body() makes the choice, and emptyTexts() supplies
 * the wording for the second form from the ownership alone.
 */
#include "share/views/NoResultsView.h"

#include "platform/foundation/localization/Localization.h"
#include "share/views/SkiffLinks.h"

using namespace platform::ui;
using platform::foundation::NSLocalizedString;

std::pair<std::string, std::string> NoResultsView::emptyTexts(SkiffTargetOwnership ownership) {
    switch (ownership) {
        case SkiffTargetOwnership::selfOwned:
            return {NSLocalizedString("sk_noDevices"), NSLocalizedString("sk_noDevicesNote")};
        case SkiffTargetOwnership::otherDevice:
            return {NSLocalizedString("sk_noUsers"), NSLocalizedString("sk_noUsersNote")};
        case SkiffTargetOwnership::taggedDevice:
            return {NSLocalizedString("sk_taggedDevices"), NSLocalizedString("sk_taggedDevicesNote")};
    }
    // A value that matches no case gives two empty strings.
    return {};
}

View NoResultsView::body() const {
    // Either condition is enough: 5 devices without a search text, or 0 devices with the text
    // "ada", both give the generic line. Just the combination of 0 devices and no search text goes
    // on to the advice below.
    if (viewModel->nodeCount(ownership) != 0 || haveSearchText) {
        return VStack({.alignment = HorizontalAlignment::center}, {
                          Text::verbatim(NSLocalizedString("sk_noResults")).padding(Edges::top, 40),
                      })
            .frame({.maxWidth = infinity});
    }
    auto [title, note] = emptyTexts(ownership);
    return VStack({.alignment = HorizontalAlignment::center}, {
                      Text::verbatim(title).padding(Edges::top, 40).font(Font::headline),
                      Text::verbatim(note).font(Font::subheadline),
                      Link(skifflinks::quickstartURL(),
                           HStack({.alignment = VerticalAlignment::center}, {
                               Text::verbatim(NSLocalizedString("sk_learnmore")),
                               Image::systemName("line.diagonal.arrow").frame(16, 16),
                           }))
                          .padding(30),
                  })
        .frame({.maxWidth = infinity});
}
