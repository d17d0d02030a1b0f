#include "BMDesign/QRCodeView.h"

#include "BMDesign/detail/QRCodeRenderer.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/CancellationError.h"

using namespace platform::ui;

namespace {

boost::asio::awaitable<void> renderCode(std::string value,
                                        Binding<std::optional<std::string>> renderedValue,
                                        Binding<std::optional<Image>> qrCodeImage) {
    // The task starts on the main actor, where the state lives.
    if (renderedValue.get() == value) co_return;
    // Back on the main actor once the renderer is done.
    auto image = co_await BMDesign::detail::QRCodeRenderer::shared().render(value);
    // A task cancelled meanwhile (the value changed, the view went) leaves the state alone, so
    // an old value's code is never stored.
    const bool cancelled = co_await platform::concurrency::isTaskCancelled();
    if (cancelled) co_return;
    qrCodeImage.set(std::move(image));
    renderedValue.set(value);
}

}  // namespace

View QRCodeView::body() const {
    const std::optional<Image>& image = qrCodeImage.get();
    // Scaled up with interpolation off, each module stays a sharp square.
    const View code =
        image ? View(image->resizable().interpolation(ImageInterpolation::none)) : View();
    return Group({
                     If(renderedValue.get() != value, ProgressView(),
                        If(image.has_value(), code, View(Image::systemName("xmark.circle")))),
                 })
        .task(value, platform::concurrency::TaskPriority::userInitiated,
              [value = value, rendered = renderedValue.binding(), image = qrCodeImage.binding()] {
                  return renderCode(value, rendered, image);
              });
}
