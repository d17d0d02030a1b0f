/*
 * Makes thumbnails in three layers that end in the same blocking call. thumbnail turns points and
 * scale into a pixel box, decodes the file fitted to that box and converts the result to a Bitmap;
 * generateThumbnail runs it on the global dispatch queue and hands the result to a callback;
 * thumbnailAsync turns that callback into something a coroutine can await. A picture that cannot
 * be decoded reaches the caller as an empty optional.
 */
#include "platform/imaging/Thumbnail.h"

#include <cmath>

#include "platform/concurrency/Continuation.h"
#include "platform/concurrency/DispatchQueue.h"
#include "platform/imaging/detail/PixbufDecoder.h"

namespace platform::imaging {

namespace {

// Box sides in pixels; nothing for sizes that make no sense (zero, negative, not finite).
std::optional<std::pair<int, int>> pixelBox(double widthPoints, double heightPoints, double scale) {
    double w = widthPoints * scale;
    double h = heightPoints * scale;
    // The limits are tested before rounding: 0.5 is the smallest side that lround takes to 1, and
    // 16384 keeps the result well inside int. 64 points at scale 2 give 128.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0.5 || h < 0.5 || w > 16384 || h > 16384) {
        return std::nullopt;
    }
    return std::pair{static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))};
}

}  // namespace

std::optional<Bitmap> thumbnail(const std::filesystem::path& path, double widthPoints,
                                double heightPoints, double scale) {
    auto box = pixelBox(widthPoints, heightPoints, scale);
    if (!box) return std::nullopt;
    auto pixbuf = detail::decodeFile(path, box);
    if (!pixbuf) return std::nullopt;
    return detail::toBitmap(pixbuf.get());
}

void generateThumbnail(std::filesystem::path path, double widthPoints, double heightPoints,
                       double scale, std::function<void(std::optional<Bitmap>)> completion) {
    platform::concurrency::DispatchQueue::global().async([path = std::move(path), widthPoints,
                                                          heightPoints, scale,
                                                          completion = std::move(completion)] {
        std::optional<Bitmap> result;
        try {
            result = thumbnail(path, widthPoints, heightPoints, scale);
        } catch (const std::bad_alloc&) {
            result.reset();  // a picture too big for memory is one we cannot render
        }
        // Called outside the try, so an exception thrown by the callback itself is not mistaken
        // for a failed decode.
        completion(std::move(result));
    });
}

// The path is taken by value so that the coroutine owns it across the suspension.
boost::asio::awaitable<std::optional<Bitmap>> thumbnailAsync(std::filesystem::path path,
                                                             double widthPoints,
                                                             double heightPoints, double scale) {
    using platform::concurrency::Continuation;
    std::function<void(Continuation<std::optional<Bitmap>>)> body =
        [path = std::move(path), widthPoints, heightPoints,
         scale](Continuation<std::optional<Bitmap>> continuation) {
            generateThumbnail(path, widthPoints, heightPoints, scale,
                              [continuation](std::optional<Bitmap> bitmap) {
                                  continuation.resume(std::move(bitmap));
                              });
        };
    co_return co_await platform::concurrency::withContinuation<std::optional<Bitmap>>(
        std::move(body));
}

}  // namespace platform::imaging
