/*
 * Renders the listed design views to PNG files in both colour schemes and compares them with
 * golden images. The snapshots() function is the table, and the single test walks it: it builds a
 * fresh view and harness, renders, runs the entry's preparation if there is one, writes the
 * picture and passes it to matchesSnapshot. An entry's name plus the scheme suffix names both the
 * output and the golden file, so renaming an entry also means renaming its two golden images.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "BMDesign/BrindlemeshLogoView.h"
#include "BMDesign/Color.h"
#include "BMDesign/FullWidthButton.h"
#include "BMDesign/LabeledText.h"
#include "BMDesign/QRCodeView.h"
#include "BMDesign/SectionTitleView.h"
#include "BMDesign/SubsectionTitleView.h"
#include "BMDesign/ViewExtensions.h"
#include "BMDesign/tests/ViewTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::ui;
using Style = BrindlemeshLogoView::Style;

struct Snapshot {
    std::string name;
    // A factory rather than a finished view, because it is called once for each colour scheme and
    // the second picture must not inherit state from the first.
    std::function<View()> make;
    Size size;
    // Work to do before the picture is taken (hover, waiting for a rendering).
    std::function<void(ViewHarness&)> prepare;
};

std::vector<Snapshot> snapshots() {
    return {
        {"logo-appicon",
         [] { return View(BrindlemeshLogoView(Style::appIcon)).padding(10); },
         {120, 120},
         {}},
        {"logo-transparent",
         [] {
             // The canvas fits the content exactly: three 30-wide logos, two gaps of 12 and a
             // padding of 10 on both sides make 134, and 30 plus twice 10 makes 50. A change to
             // spacing or padding needs a new size.
             return HStack({.spacing = 12},
                           {View(BrindlemeshLogoView(Style::transparentLogo)).frame(30, 30),
                            View(BrindlemeshLogoView(Style::transparentLogoOff)).frame(30, 30),
                            View(BrindlemeshLogoView(Style::progressView)).frame(30, 30)})
                 .padding(10);
         },
         {134, 50},
         {}},
        {"fullwidthbutton",
         [] {
             return VStack({.spacing = 10},
                           {View(FullWidthButton("Send to device", "paperplane",
                                                 FullWidthButton::Tint::primary, false, [] {})),
                            View(FullWidthButton("Cancel", std::nullopt,
                                                 FullWidthButton::Tint::muted, false, [] {}))})
                 .padding(16);
         },
         {360, 120},
         {}},
        {"labeledtext",
         [] {
             return VStack({.spacing = 8}, {View(LabeledText("Device", "workstation.example.com")),
                                            View(LabeledText("Address",
                                                             "192.0.2.10 and 2001:db8::10, both "
                                                             "reachable from this machine")),
                                            View(LabeledText("Title only"))})
                 .padding(16);
         },
         {320, 130},
         {}},
        {"titles",
         [] {
             // The unlimited maximum width makes the stack fill the canvas, so that the leading
             // alignment puts the titles at the edge instead of leaving them centred.
             return VStack({.alignment = HorizontalAlignment::leading, .spacing = 6},
                           {View(SectionTitleView("Devices")),
                            View(SubsectionTitleView("Online now"))})
                 .frame({.maxWidth = infinity, .alignment = Alignment::leading})
                 .padding(16);
         },
         {260, 90},
         {}},
        {"hovertint",
         [] {
             return BMDesign::hoverTint(
                        View(Text::verbatim("A row under the pointer"))
                            .padding(8)
                            .frame({.maxWidth = infinity, .alignment = Alignment::leading}),
                        6, true)
                 .padding(10);
         },
         {240, 52},
         [](ViewHarness& inspector) {
             // The point lies inside the row: 26 is half the height of 52, and 100 is between the
             // paddings at 10 and 230. The second render is needed because the first took place
             // before the pointer arrived.
             inspector.moveMouse(Point{100, 26});
             inspector.render();
         }},
        {"dashedborder",
         [] {
             return BMDesign::dashedBorderBackground(
                        View(Text::verbatim("Drop files here")).frame(200, 60), 5, 8, 2,
                        std::nullopt, Binding<Size>::constant({1, 1}))
                 .padding(12);
         },
         {224, 84},
         {}},
        {"qrcode",
         [] {
             // Lower-case text needs a QR code's byte mode, which holds at most 2953 bytes, so the
             // 3000 characters cannot be encoded. The second view therefore pictures the case of
             // content that does not fit.
             return HStack({.spacing = 16},
                           {View(QRCodeView("https://example.com/device/1")).frame(100, 100),
                            View(QRCodeView(std::string(3000, 'x'))).frame(100, 100)})
                 .padding(12);
         },
         {240, 124},
         [](ViewHarness& inspector) {
             // The codes appear some time after the first render. Rendering inside the condition
             // lets each check see the current state, and the picture waits until no progress
             // indicator is left.
             inspector.pumpUntil([&] {
                 inspector.render();
                 return !inspector.findOptional(byType("ProgressView"));
             });
         }},
    };
}

TEST(Snapshots, EachDesignViewInLightAndDark) {
    const fs::path out = fs::path(BM_DESIGN_SNAPSHOT_OUTPUT);
    fs::create_directories(out);
    for (const auto& snapshot : snapshots()) {
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            const std::string name =
                snapshot.name + (scheme == ColorScheme::light ? "-light" : "-dark");
            // All pictures share one test, so the trace tells which entry and scheme a failure
            // belongs to. The expectation below does not stop the loop, and one run reports every
            // mismatch.
            SCOPED_TRACE(name);
            ViewHarness inspector(snapshot.make(), snapshot.size,
                                    {.colorScheme = scheme, .scale = 2});
            inspector.render();
            // An entry with {} holds an empty function, which would throw if it were called.
            if (snapshot.prepare) snapshot.prepare(inspector);
            const fs::path actual = out / (name + ".png");
            inspector.writePNG(actual);
            EXPECT_TRUE(designtest::matchesSnapshot(
                actual, fs::path(BM_DESIGN_SNAPSHOT_GOLDEN) / (name + ".png")));
        }
    }
}

}  // namespace
