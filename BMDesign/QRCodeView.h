#pragma once

#include <optional>
#include <string>

#include "platform/ui/views/View.h"

// A string as a QR code: a spinner until the code of the current value is rendered (off the
// main actor, on the one shared renderer), then the code drawn pixel-sharp at any size, or
// "xmark.circle" when the value cannot be encoded. A value that changed while its predecessor
// rendered never shows the predecessor's code.
struct QRCodeView : platform::ui::ViewModifiers<QRCodeView> {
    explicit QRCodeView(std::string value) : value(std::move(value)) {}

    platform::ui::View body() const;

    std::string value;

  private:
    platform::ui::State<std::optional<std::string>> renderedValue;
    platform::ui::State<std::optional<platform::ui::Image>> qrCodeImage;
};
