#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/ui/views/View.h"
#include "share/targets/SkiffSelectorViewModel.h"
#include "share/targets/SkiffTargetOwnership.h"

// Shown instead of the list when nothing is listed: "no results" while searching or when
// devices exist, otherwise what to do to have devices, with a link to the quick-start guide.
struct NoResultsView : platform::ui::ViewModifiers<NoResultsView> {
    // Read on every evaluation, not observed: the parent re-renders on its changes.
    std::shared_ptr<SkiffSelectorViewModel> viewModel;
    SkiffTargetOwnership ownership = SkiffTargetOwnership::selfOwned;
    bool haveSearchText = false;

    // The localised title and note for an ownership with no devices.
    static std::pair<std::string, std::string> emptyTexts(SkiffTargetOwnership ownership);

    platform::ui::View body() const;
};
