// The share extension's principal class, as its Info.plist names it; linked straight into the
// extension's executable so that the registration is not left out of it.
#include "platform/extensionkit/host/PrincipalClass.h"
#include "share/controller/ShareViewControllerMacOS.h"

namespace {

const platform::extensionkit::PrincipalClassRegistration registration{
    "ShareViewControllerMacOS", [] {
        auto controller = std::make_shared<ShareViewControllerMacOS>("ShareViewController");
        // The nib's view: the size of the sheet.
        controller->nibViewFrame = {0, 0, 400, 480};
        return std::static_pointer_cast<platform::ui::NSViewController>(controller);
    }};

}  // namespace
