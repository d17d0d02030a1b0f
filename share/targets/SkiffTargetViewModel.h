#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backendlink/FileTarget.h"
#include "platform/foundation/attributed/NSAttributedString.h"
#include "platform/ui/image/Image.h"
#include "platform/ui/observable/ObservableObject.h"
#include "platform/ui/observable/Published.h"
#include "share/targets/HighlightMatches.h"

// One row of the sheet: a target device with its name and OS as texts, plain or with the search
// terms marked, and its icon. Held by std::shared_ptr, because the same row object is listed in
// the manager's lists and in the published ones, and marking it shows wherever it is listed;
// two rows are the same row only when they are the same object. Main actor only.
class SkiffTargetViewModel : public platform::ui::ObservableObject {
  public:
    explicit SkiffTargetViewModel(FileTarget target);

    // The device; key of the row's sender.
    const FileTarget target;
    // The node's ComputedName.
    const std::string rawDeviceName;
    // The node's Hostinfo OS, or empty when it has none.
    const std::string rawDeviceDescription;
    // Both lower-cased, as the search compares them with its terms; made once, since every
    // keystroke tests every row.
    const std::string searchedName;
    const std::string searchedDescription;

    platform::ui::Published<platform::foundation::NSAttributedString> deviceName{*this};
    platform::ui::Published<platform::foundation::NSAttributedString> deviceDescription{*this};
    platform::ui::Published<platform::ui::Image> deviceIcon;

    // With terms (at least one): both texts with the terms marked; otherwise both plain. Sets
    // deviceName, then deviceDescription; a text that would not change is not written (and
    // so notifies no one), which spares the views of thousands of untouched rows per keystroke.
    void applyFilter(const std::optional<std::vector<std::string>>& terms);
    // The same with the terms compiled once for many rows.
    void applyFilter(const HighlightPatterns& patterns);

  private:
    // Writes the text unless the field holds an equal one already; a text made for it is moved
    // in, a kept one copied only when it is written.
    template <class String>
    static void publish(platform::ui::Published<platform::foundation::NSAttributedString>& field, String&& text) {
        if (field.get() == text) return;
        field = std::forward<String>(text);
    }

    // Both raw texts without marks, what every search starts from.
    const platform::foundation::NSAttributedString plainName_;
    const platform::foundation::NSAttributedString plainDescription_;
};
