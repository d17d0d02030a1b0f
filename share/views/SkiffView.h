#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/views/View.h"
#include "share/manager/SkiffManager.h"
#include "share/targets/SkiffTargetOwnership.h"

// The share sheet's root view: the header over one block chosen by the set-up state (loading,
// one of two failure texts, or the list of devices with its search bar). Every action goes to
// the manager: search and filter, the rows' senders, completing the request.
struct SkiffView : platform::ui::ViewModifiers<SkiffView> {
    explicit SkiffView(std::shared_ptr<SkiffManager> manager);

    std::shared_ptr<SkiffManager> manager;
    platform::ui::ObservedObject<SkiffSelectorViewModel> viewModel;
    platform::ui::State<SkiffTargetOwnership> ownershipFilter{SkiffTargetOwnership::selfOwned};
    platform::ui::State<std::string> searchText{std::string()};
    platform::ui::State<bool> searchVisible{false};
    // The list's stack as last built, with what it was built from (shared by the copies of the
    // view): a change of the search text alone, for one, evaluates the body again without any
    // change to the lists.
    struct Listing;
    std::shared_ptr<Listing> listing;

    // The search text without leading and trailing blanks (spaces and tabs) is not empty.
    bool hasSearchText() const;
    static bool hasSearchText(const std::string& text);

    platform::ui::View body() const;
    platform::ui::View content() const;
    // The content's children, as the enclosing stack lays them out.
    std::vector<platform::ui::View> contentViews() const;
    platform::ui::View loadingView() const;
    platform::ui::View targetList() const;
    std::vector<platform::ui::View> targetListViews() const;
    platform::ui::View searchBar() const;
    platform::ui::View targetSections() const;
    platform::ui::View targetRow(const std::shared_ptr<SkiffTargetViewModel>& row) const;

    void searchTextChanged(const std::string& text) const;
    void searchVisibilityChanged(bool visible) const;
    // Starts a task: search with the text as typed, or the unfiltered ownership without one.
    void refreshResults() const;
    // Starts a task that completes the extension request on the manager's actor.
    void done() const;
    // Refresh tasks started and not yet finished, over all sheets (main actor).
    static int refreshesInFlight();

    static constexpr const char* targetLoadingFailedText =
        "We could not find any devices that can accept this file at this time.  If you are not "
        "connected to a crewnet, please connect and try again.";
    static constexpr const char* fileLoadingFailedText =
        "Oops!  It looks like we can't load the files you selected.  Please try again.";
};
