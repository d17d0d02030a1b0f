#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "platform/extensionkit/host/PrincipalClass.h"
#include "platform/ui/appkit/NSHostingController.h"
#include "platform/ui/appkit/NSViewController.h"
#include "share/controller/SheetModelRecorder.h"
#include "share/manager/SkiffManager.h"

// The share extension's principal class. When it awakes from its nib it starts a main-actor
// task that creates the share manager and shows the root view in a hosting controller pinned to
// its own view; everything else happens in the manager and the views. The hosting controller
// is its child; the manager is held by the root view.
//
// For the host's scripts it also plays a user's steps on the views, as a click or typing would.
class ShareViewControllerMacOS : public platform::ui::NSViewController,
                                 public platform::extensionkit::ScriptablePrincipal {
  public:
    ShareViewControllerMacOS(std::optional<std::string> nibName = std::nullopt,
                             std::optional<std::string> bundle = std::nullopt);

    void awakeFromNib() override;
    // Always "ShareViewController".
    std::optional<std::string> nibName() const override;

    bool isBusy() const override;
    boost::asio::awaitable<void> perform(const platform::extensionkit::ScriptStep& step) override;
    std::string describeViews() override;
    // SheetModelRecorder's line.
    std::string describeModel() override;

    // The start-up task's body (awakeFromNib starts it and returns at once).
    boost::asio::awaitable<void> start();

    // The hosting controller once the start-up has installed it, else null.
    std::shared_ptr<platform::ui::NSHostingController> hostingController() const;

  private:
    // Only to watch the sheet for scripts; the root view owns the manager.
    std::weak_ptr<SkiffManager> manager_;
    // From the manager's creation on, so that the model's histories start with the set-up.
    std::unique_ptr<SheetModelRecorder> recorder_;
};
