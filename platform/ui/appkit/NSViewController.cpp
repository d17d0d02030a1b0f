/*
 * Creates a controller's view on first use and keeps it for later calls.
 */
#include "platform/ui/appkit/NSViewController.h"

namespace platform::ui {

NSViewController::NSViewController(std::optional<std::string> nibName,
                                   std::optional<std::string> bundle)
    : nibName_(std::move(nibName)), nibBundle_(std::move(bundle)) {}

const std::shared_ptr<NSView>& NSViewController::view() {
    // Subclasses supply their own view by overriding loadView, which is not called again once it
    // has returned one.
    if (!view_) view_ = loadView();
    return view_;
}

std::shared_ptr<NSView> NSViewController::loadView() {
    return std::make_shared<NSView>(nibViewFrame);
}

void NSViewController::addChildViewController(std::shared_ptr<NSViewController> child) {
    // This only records the child; its view still has to be added to a view separately.
    if (child) children_.push_back(std::move(child));
}

}  // namespace platform::ui
