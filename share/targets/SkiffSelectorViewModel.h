#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ui/image/Image.h"
#include "platform/ui/observable/ObservableObject.h"
#include "platform/ui/observable/Published.h"
#include "share/files/SkiffFile.h"
#include "share/targets/SkiffSetupState.h"
#include "share/targets/SkiffTargetOwnership.h"
#include "share/targets/SkiffTargetSet.h"
#include "share/targets/SkiffTargetViewModel.h"

// The one state object of the sheet: the loaded files, the sections and recent rows to list,
// the set-up state and the per-ownership device counts, plus the header's texts and icon,
// worked out from the files on every read. Written by the share manager on the main actor.
class SkiffSelectorViewModel : public platform::ui::ObservableObject {
  public:
    explicit SkiffSelectorViewModel(std::vector<SkiffFile> files = {});

    platform::ui::Published<std::vector<SkiffFile>> files;
    platform::ui::Published<int> expectedFileCount{*this, 0};
    platform::ui::Published<std::vector<SkiffTargetSet>> searchResults{*this};
    platform::ui::Published<std::vector<std::shared_ptr<SkiffTargetViewModel>>> recentTargets{
        *this};
    platform::ui::Published<SkiffSetupState> setupState{*this, SkiffSetupState::inprogress()};
    // Written once per target load; the views see it at their next redraw.
    std::map<SkiffTargetOwnership, int> nodeCounts;
    // The accessibility label of the header's Done control.
    std::string actionButtonText;

    // The count for the ownership, 0 when it has none.
    int nodeCount(SkiffTargetOwnership ownership) const;

    // No file: a warning symbol; one: its thumbnail; more: a folder.
    platform::ui::Image icon() const;
    // The total size of all files as a byte count ("12 KB").
    std::string sizeDescription() const;
    // "sk_noFiles", or "sk_shareTitle" with typeDescription().
    std::string title() const;
    // One file: its kind; otherwise "sk_files" with the number of files.
    std::string typeDescription() const;
    // No file: empty; one: "<name> - <its size>"; more: sizeDescription().
    std::string subtitle() const;
};
