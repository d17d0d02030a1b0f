#pragma once

#include <functional>
#include <memory>

#include "platform/ui/views/View.h"
#include "share/targets/SkiffSelectorViewModel.h"

// The sheet's top bar: what is shared (icon, title, one-line summary) and three controls: the
// info popover, the search toggle and Done.
struct HeaderView : platform::ui::ViewModifiers<HeaderView> {
    platform::ui::ObservedObject<SkiffSelectorViewModel> viewModel;
    platform::ui::Binding<bool> searchVisible;
    std::function<void()> onDone;
    platform::ui::State<bool> popoverPresented{false};
    double iconSize = 32;
    double controlSize = 28;
    double iconSpacing = 2;
    double controlSpacing = 10;

    platform::ui::View body() const;
    platform::ui::View controls() const;
};

// What the sheet does, with links to the feature's documentation and the support form.
struct InfoPopover : platform::ui::ViewModifiers<InfoPopover> {
    platform::ui::View body() const;
    // Opens the link in the default browser; whether that worked is not shown.
    static void openURL(const platform::foundation::URL& url);
};
