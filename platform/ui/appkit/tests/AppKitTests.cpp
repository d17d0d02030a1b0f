/*
 * Tests the view tree without opening a window: constraint layout, event routing and PNG output.
 * Recorder subviews log what reaches them as short strings and fill themselves with red, so a test
 * compares either the log or the pixels with what it expects. The event and layout tests call the
 * root view directly, as a window's content would.
 */
#include <cairo.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/appkit/NSView.h"
#include "platform/ui/appkit/NSWindow.h"

namespace {

using namespace platform::ui;
namespace window = platform::ui::window;

// Records what reaches it and paints itself in one colour.
class Recorder : public NSView {
  public:
    // In order of arrival, with coordinates in this view's own space, cut to whole numbers.
    std::vector<std::string> events;
    double red = 1;
    void draw(cairo_t* cr, const window::FrameGeometry&) override {
        cairo_set_source_rgb(cr, red, 0, 0);
        // Paints without bounds of its own, so the PNG test finds background beside this view only
        // if the tree clips drawing to the view's frame.
        cairo_paint(cr);
    }
    void pointerMoved(double x, double y) override {
        events.push_back("move " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    }
    void pointerLeft() override { events.push_back("leave"); }
    void buttonPressed(const window::PointerEvent& e) override {
        events.push_back("press " + std::to_string(int(e.x)) + " " + std::to_string(int(e.y)));
    }
    void buttonReleased(const window::PointerEvent& e) override {
        events.push_back("release " + std::to_string(int(e.x)) + " " + std::to_string(int(e.y)));
    }
    void textCommitted(const std::string& text) override { events.push_back("text " + text); }
    window::CursorShape cursorShape() const override { return window::CursorShape::iBeam; }
};

TEST(NSLayoutConstraintTest, ConstraintsToTheContainerPlaceAndResizeTheSubview) {
    auto container = std::make_shared<NSView>(NSRect{0, 0, 400, 300});
    auto sub = std::make_shared<Recorder>();
    container->addSubview(sub);
    sub->translatesAutoresizingMaskIntoConstraints = false;
    NSLayoutConstraint::activate({
        NSLayoutConstraint::make(sub->topAnchor(), container->topAnchor(), 10),
        NSLayoutConstraint::make(sub->bottomAnchor(), container->bottomAnchor(), -10),
        NSLayoutConstraint::make(sub->leadingAnchor(), container->leadingAnchor(), 0),
        NSLayoutConstraint::make(sub->trailingAnchor(), container->trailingAnchor(), 0),
    });
    // The top is 0 + 10 and the bottom 300 - 10 = 290, which leaves a height of 280. After the
    // resize to 610 the bottom is 600 and the height 590, with no new activation.
    EXPECT_EQ(sub->frame(), (NSRect{0, 10, 400, 280}));
    container->setFrame({0, 0, 520, 610});
    EXPECT_EQ(sub->frame(), (NSRect{0, 10, 520, 590}));
    // The active constraints are held by the container, the common ancestor of both views.
    EXPECT_EQ(container->constraints().size(), 4u);

    // Views of different trees have no common ancestor: nothing becomes active.
    auto stranger = std::make_shared<NSView>();
    auto c = NSLayoutConstraint::make(stranger->topAnchor(), container->topAnchor());
    NSLayoutConstraint::activate({c});
    EXPECT_FALSE(c->isActive);
}

TEST(NSViewTest, EventsGoToTheSubviewUnderThePointerInItsCoordinates) {
    auto root = std::make_shared<NSView>(NSRect{0, 0, 200, 100});
    auto left = std::make_shared<Recorder>();
    auto right = std::make_shared<Recorder>();
    left->setFrame({0, 0, 100, 100});
    right->setFrame({100, 0, 100, 100});
    root->addSubview(left);
    root->addSubview(right);

    root->pointerMoved(50, 20);
    root->pointerMoved(150, 30);
    root->buttonPressed({.x = 150, .y = 30});
    root->buttonReleased({.x = 20, .y = 30});  // released elsewhere: still the pressed view's
    root->textCommitted("ж");
    // Moving from x 50 to x 150 crosses into the right view, so the left one is told that the
    // pointer left.
    EXPECT_EQ(left->events, (std::vector<std::string>{"move 50 20", "leave"}));
    // The right view starts at x 100: 150 becomes 50, and the release at 20 becomes -80. The text
    // goes to it as the view last pressed.
    EXPECT_EQ(right->events, (std::vector<std::string>{"move 50 30", "press 50 30",
                                                        "release -80 30", "text ж"}));
    EXPECT_EQ(root->cursorShape(), window::CursorShape::iBeam);

    int requests = 0;
    root->setDisplayRequestHandler([&] { ++requests; });
    // A subview's request climbs to the handler on the root, once per call.
    right->setNeedsDisplay();
    EXPECT_EQ(requests, 1);
}

TEST(NSViewTest, WritesTheTreeAsPNGAtTheScaleOnTheWindowBackground) {
    auto root = std::make_shared<NSView>(NSRect{0, 0, 20, 10});
    auto half = std::make_shared<Recorder>();
    half->setFrame({10, 0, 10, 10});
    root->addSubview(half);
    // The process id keeps test runs at the same time from writing over each other's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("bm-appkit-" + std::to_string(::getpid()) + ".png");
    writePNG(*root, path, 2, window::ColorScheme::dark);
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    // Ends the test here on failure, as the reads below need a loaded image.
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 40);
    EXPECT_EQ(cairo_image_surface_get_height(image), 20);
    const auto* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // Takes pixels, not points. The stride is the row length in bytes, and the mask drops the
    // alpha byte, leaving red, green and blue.
    auto pixel = [&](int x, int y) {
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xffffffu;
    };
    // Pixel 5 is point 2.5, on the dark background, whose grey of 50 is 0x32. Pixel 30 is point
    // 15, inside the red view that covers points 10 to 20.
    EXPECT_EQ(pixel(5, 5), 0x323232u);
    EXPECT_EQ(pixel(30, 5), 0xff0000u);
    cairo_surface_destroy(image);
    std::filesystem::remove(path);
}

}  // namespace
