#include "platform/imaging/QRCodeGenerator.h"

#include <qrencode.h>

#include <memory>

namespace platform::imaging {

namespace {

constexpr int kQuietZone = 1;

struct QRcodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::optional<Bitmap> generateQRCode(std::string_view message) {
    if (message.empty()) return std::nullopt;
    // Byte mode, smallest version that fits: what the filter does with a data message.
    std::unique_ptr<QRcode, QRcodeFree> code(
        QRcode_encodeData(static_cast<int>(message.size()),
                          reinterpret_cast<const unsigned char*>(message.data()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0) return std::nullopt;

    const int modules = code->width;
    Bitmap bitmap;
    bitmap.width = modules + 2 * kQuietZone;
    bitmap.height = bitmap.width;
    bitmap.rgba.assign(static_cast<std::size_t>(bitmap.width) * bitmap.height * 4, 0xFF);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Bit 0 of each byte says whether the module is dark.
            if ((code->data[y * modules + x] & 1) == 0) continue;
            std::uint8_t* pixel =
                bitmap.rgba.data() +
                (static_cast<std::size_t>(y + kQuietZone) * bitmap.width + (x + kQuietZone)) * 4;
            pixel[0] = pixel[1] = pixel[2] = 0;
        }
    }
    return bitmap;
}

}  // namespace platform::imaging
