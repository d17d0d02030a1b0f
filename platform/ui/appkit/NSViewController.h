#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/extensionkit/NSExtensionContext.h"
#include "platform/ui/appkit/NSView.h"

namespace platform::ui {

// A controller of one view, made by an extension host from its nib: the host sets the request
// as extensionContext, calls awakeFromNib, and shows view(). Child controllers are kept for the
// controller's life. Main actor only.
class NSViewController : public std::enable_shared_from_this<NSViewController> {
  public:
    NSViewController(std::optional<std::string> nibName, std::optional<std::string> bundle);
    virtual ~NSViewController() = default;
    NSViewController(const NSViewController&) = delete;
    NSViewController& operator=(const NSViewController&) = delete;

    virtual void awakeFromNib() {}
    // The nib that holds the view; the one given at creation unless a subclass says otherwise.
    virtual std::optional<std::string> nibName() const { return nibName_; }

    // The view, made on first use at the nib's size.
    const std::shared_ptr<NSView>& view();
    // The size of the view a nib gives (the host opens its window at this size).
    NSRect nibViewFrame = {0, 0, 400, 480};

    std::shared_ptr<platform::extensionkit::NSExtensionContext> extensionContext;

    void addChildViewController(std::shared_ptr<NSViewController> child);
    const std::vector<std::shared_ptr<NSViewController>>& children() const { return children_; }

  protected:
    // Makes the view: a plain NSView by default.
    virtual std::shared_ptr<NSView> loadView();

  private:
    std::optional<std::string> nibName_;
    std::optional<std::string> nibBundle_;
    std::shared_ptr<NSView> view_;
    std::vector<std::shared_ptr<NSViewController>> children_;
};

}  // namespace platform::ui
