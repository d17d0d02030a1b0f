/*
 * Follows the QR code view from spinner to picture or failure symbol, with the rendering itself
 * running on another thread. To make the stages in between visible, a helper stops the rendering
 * of a chosen value inside the renderer's hook until the test lets it go. The tests then pump and
 * render the harness until the expected stage appears. Pictures are compared module by module with
 * the generator's own output, and the renderer's count shows whether a value was rendered again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "BMDesign/QRCodeView.h"
#include "BMDesign/detail/QRCodeRenderer.h"
#include "BMDesign/tests/ViewTestSupport.h"
#include "platform/imaging/QRCodeGenerator.h"

namespace {

using namespace platform::ui;
using BMDesign::detail::QRCodeRenderer;

View framedCode(const std::string& value) {
    return View(QRCodeView(value)).frame(200, 200);
}

// The failure picture may be an image too, but it has a symbol name, so an image without one is
// the code.
bool showsCode(ViewHarness& inspector) {
    return inspector
        .findOptional(
            [](const InspectedView& v) { return v.type() == "Image" && v.symbolName().empty(); })
        .has_value();
}

// Holds the renderings of one value back until released, so that a test sees the spinner.
class HeldRendering {
  public:
    // The hook captures this object's address. The atomic members rule out copying and moving, so
    // the address stays good for as long as the object lives.
    explicit HeldRendering(std::string value) {
        QRCodeRenderer::shared().setBeforeRenderForTesting(
            [this, value = std::move(value)](const std::string& rendering) {
                if (rendering != value) return;
                ++inside_;
                holding_ = true;
                // The limit keeps a test that never releases from blocking the renderer for good.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!released_ && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                --inside_;
            });
    }
    ~HeldRendering() {
        // The order matters: releasing frees a hook that is waiting, clearing keeps later
        // renderings out, and the wait lets one that is already inside leave before the members
        // are destroyed.
        release();
        QRCodeRenderer::shared().setBeforeRenderForTesting(nullptr);
        // A rendering still inside the hook uses this object.
        while (inside_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool holding() const { return holding_; }
    void release() { released_ = true; }

  private:
    std::atomic<int> inside_{0};
    // Stays true once a rendering has arrived, while the counter above falls again when it leaves.
    std::atomic<bool> holding_{false};
    std::atomic<bool> released_{false};
};

TEST(QRCodeView, SpinnerThenTheCodeFillingItsFrame) {
    // Created before the harness, so the hook is in place when the view first asks for its code.
    HeldRendering held("https://example.com");
    ViewHarness inspector(framedCode("https://example.com"), {200, 200});
    inspector.render();
    ASSERT_TRUE(inspector.pumpUntil([&] { return held.holding(); }));
    inspector.render();
    EXPECT_TRUE(inspector.findOptional(byType("ProgressView")));
    EXPECT_FALSE(showsCode(inspector));
    held.release();
    // Rendering inside the condition lets a result that has arrived reach the tree before it is
    // looked for.
    ASSERT_TRUE(inspector.pumpUntil([&] {
        inspector.render();
        return showsCode(inspector);
    }));
    EXPECT_FALSE(inspector.findOptional(byType("ProgressView")));
    const auto code = inspector.find(byType("Image"));
    EXPECT_EQ(code.frame(), (Rect{{0, 0}, {200, 200}}));  // no aspect ratio of its own
    bool drawnSharp = false;
    // If no image is drawn at all, the flag stays false and the check after the loop fails.
    for (const auto& item : designtest::drawn(inspector, paint::DisplayItem::Op::image)) {
        drawnSharp = item.interpolation == ImageInterpolation::none;
    }
    EXPECT_TRUE(drawnSharp);
    // Painted without interpolation: each module a sharp square, no grey edges.
    const auto pixels = designtest::paint(inspector, "qr");
    // Goes pixel by pixel, four bytes at a time, and looks at red: black gives 0, white gives 255,
    // and a blend of the two would lie between.
    for (std::size_t i = 0; i < pixels.rgba.size(); i += 4) {
        ASSERT_TRUE(pixels.rgba[i] == 0 || pixels.rgba[i] == 255) << "a blurred pixel at " << i / 4;
    }
    // The picture is the generator's, one module blown up to 200 / 27 points.
    const auto expected = platform::imaging::generateQRCode("https://example.com");
    ASSERT_TRUE(expected);
    for (int my = 0; my < expected->height; ++my) {
        for (int mx = 0; mx < expected->width; ++mx) {
            // Samples the middle of each module. With 27 modules over 200 pixels, module 0 is read
            // at 0.5 * 200 / 27 = 3.7, so pixel 3, and module 26 at pixel 196.
            const int px = int((mx + 0.5) * pixels.width / expected->width);
            const int py = int((my + 0.5) * pixels.height / expected->height);
            ASSERT_EQ(pixels.at(px, py)[0], expected->pixel(mx, my)[0]) << mx << "," << my;
        }
    }
}

TEST(QRCodeView, AValueTooLongShowsTheFailureSymbolAndIsNotRetried) {
    auto& renderer = QRCodeRenderer::shared();
    const std::string tooLong(3000, 'x');
    ViewHarness inspector(framedCode(tooLong), {200, 200});
    inspector.render();
    ASSERT_TRUE(inspector.pumpUntil([&] {
        inspector.render();
        return inspector.findOptional(bySymbol("xmark.circle")).has_value();
    }));
    // Taken after the failure shows. Setting an equal value must not add to it, and the pump below
    // gives a retry the chance to start and be counted.
    const int renders = renderer.renderCount();
    inspector.host().setRoot(framedCode(tooLong));
    inspector.render();
    inspector.pump();
    EXPECT_TRUE(inspector.findOptional(bySymbol("xmark.circle")));
    EXPECT_EQ(renderer.renderCount(), renders);
}

TEST(QRCodeView, AChangeWhileRenderingNeverShowsTheOldCode) {
    auto& renderer = QRCodeRenderer::shared();
    // Held by pointer so that it can be destroyed before the test ends.
    auto held = std::make_unique<HeldRendering>("https://example.com/old");
    ViewHarness inspector(framedCode("https://example.com/old"), {200, 200});
    inspector.render();
    ASSERT_TRUE(inspector.pumpUntil([&] { return held->holding(); }));

    // The value changes while the old one renders: the spinner stays.
    inspector.host().setRoot(framedCode("https://example.com/new"));
    inspector.render();
    EXPECT_TRUE(inspector.findOptional(byType("ProgressView")));
    // Renderings run one at a time, so the new value's cannot begin until this one is let go. The
    // old result is therefore ready first, and the view has to drop it.
    held->release();

    const auto expected = platform::imaging::generateQRCode("https://example.com/new");
    const auto old = platform::imaging::generateQRCode("https://example.com/old");
    ASSERT_TRUE(expected && old);
    // If the two codes were alike, the pixel comparison below could not tell which one is on
    // screen.
    ASSERT_NE(expected->rgba, old->rgba);
    bool shown = false;
    ASSERT_TRUE(inspector.pumpUntil([&] {
        inspector.render();
        // Until a code appears, each render must show the spinner, so neither the failure symbol
        // nor an empty view may come in between.
        if (!showsCode(inspector)) {
            EXPECT_TRUE(inspector.findOptional(byType("ProgressView")));
            return false;
        }
        shown = true;
        return true;
    }));
    ASSERT_TRUE(shown);
    // Whatever is on screen is the new value's code.
    const auto pixels = designtest::paint(inspector, "qr-new");
    for (int my = 0; my < expected->height; ++my) {
        for (int mx = 0; mx < expected->width; ++mx) {
            const int px = int((mx + 0.5) * pixels.width / expected->width);
            const int py = int((my + 0.5) * pixels.height / expected->height);
            ASSERT_EQ(pixels.at(px, py)[0], expected->pixel(mx, my)[0]) << mx << "," << my;
        }
    }
    // Removes the hook and waits until no rendering is inside it, before the count is taken.
    held.reset();

    // The same value again, while the view's identity stays, renders nothing.
    const int renders = renderer.renderCount();
    inspector.host().setRoot(framedCode("https://example.com/new"));
    inspector.render();
    // Without this, a rendering that had only just been asked for could go uncounted.
    inspector.pump();
    EXPECT_TRUE(showsCode(inspector));
    EXPECT_EQ(renderer.renderCount(), renders);
}

}  // namespace
