#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/extensionkit/AttributedText.h"
#include "platform/extensionkit/NSItemProvider.h"

namespace platform::extensionkit {

// One item of a share request: its attachments and the text the host typed alongside.
struct NSExtensionItem {
    std::optional<std::vector<std::shared_ptr<NSItemProvider>>> attachments;
    std::optional<AttributedText> attributedContentText;
    std::optional<AttributedText> attributedTitle;
};

}  // namespace platform::extensionkit
