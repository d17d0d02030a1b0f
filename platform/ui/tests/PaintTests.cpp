/*
 * Checks painting in two ways: by reading back pixels of rendered views, and by comparing painted
 * surfaces with cairo's own output byte by byte. In the first, a view goes into a ViewHarness,
 * writePNG renders it, and frames found through the harness, in points, tell where to sample the
 * file. Tests of caching also read a running counter (text measurements, layout computations, mask
 * fills) just before a step and compare it afterwards, so the order of those lines matters. Log
 * tests open their capture before the first lookup that may log.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/oslog/LogCapture.h"
#include "platform/ui/inspect/ViewHarness.h"
#include "platform/ui/observable/Published.h"
#include "platform/ui/layout/TextMeasurer.h"
#include "platform/ui/paint/AssetCatalog.h"
#include "platform/ui/paint/Painter.h"
#include "platform/ui/paint/Symbols.h"

namespace platform::ui {
namespace {

namespace fs = std::filesystem;

// An unset or empty variable falls back to a folder under the test temp directory. The pictures
// stay there after the run, and a later run overwrites those of the same name.
fs::path snapshotDir() {
    const char* dir = std::getenv("BM_UI_SNAPSHOT_DIR");
    fs::path p = dir && *dir ? fs::path(dir) : fs::path(::testing::TempDir()) / "ui-snapshots";
    fs::create_directories(p);
    return p;
}

// A PNG's pixels, read at points of a picture written at `scale`.
class Picture {
  public:
    Picture(const fs::path& png, double scale) : surface_(cairo_image_surface_create_from_png(png.c_str())), scale_(scale) {
        EXPECT_EQ(cairo_surface_status(surface_), CAIRO_STATUS_SUCCESS);
        // Pending drawing must be settled before at() reads the bytes behind cairo's back.
        cairo_surface_flush(surface_);
    }
    ~Picture() { cairo_surface_destroy(surface_); }
    // The destructor releases the surface, so a copy would release it twice.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Converts points to pixels by truncation: (10, 10) at scale 2 reads pixel (20, 20). The point
    // must lie inside the picture.
    RGBA at(Point p) const {
        const int x = int(p.x * scale_), y = int(p.y * scale_);
        const auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
        const double a = ((v >> 24) & 0xff) / 255.0;
        // Cairo stores colour multiplied by alpha, so alpha is divided out again: a byte of 64
        // under an alpha of 128 gives 0.5. Fully transparent pixels yield 0 instead of a division
        // by zero.
        auto c = [&](int shift) { return a > 0 ? ((v >> shift) & 0xff) / 255.0 / a : 0.0; };
        return RGBA{c(16), c(8), c(0), a};
    }

  private:
    cairo_surface_t* surface_;
    double scale_;
};

// The pixel at a point (in points) of a PNG written at `scale`.
RGBA pixelAt(const fs::path& png, Point p, double scale) { return Picture(png, scale).at(p); }

// Puts shapes, text, controls and symbols in one picture. Tests look up just the block identified
// as "red"; the other views are there to be rendered and seen in the snapshots.
View sampleView() {
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 8}, {
        HStack({.spacing = 8}, {
            Image::systemName("desktopcomputer").foregroundStyle(Color::blue),
            Text::verbatim("Alice's laptop").font(Font::headline),
            Spacer(),
            Text::verbatim("Sent").foregroundStyle(HierarchicalStyle::secondary),
        }),
        Divider(),
        HStack({
            View(Color::red).frame(40, 20).accessibilityIdentifier("red"),
            RoundedRectangle(6, RoundedCornerStyle::continuous).fill(Color::green).frame(40, 20),
            Circle().stroke(Color::orange, StrokeStyle{.lineWidth = 2, .dash = {4, 2}}).frame(20, 20),
            Capsule().strokeBorder(Color::purple, 2).frame(50, 20),
        }),
        Text::verbatim("Wrapped text that runs over more than one line in this narrow frame 🎉")
            .frame({.maxWidth = 220, .alignment = Alignment::leading}),
        HStack({
            Button("Bordered", [] {}),
            Button("Prominent", [] {}).buttonStyle(ButtonStyle::borderedProminent),
            Link("Link", *foundation::URL::fromString("https://example.com/help")),
        }),
        HStack({ProgressView(), ProgressView(0.4).frame(120)}),
        TextField("Search", Binding<std::string>::constant("")).textFieldStyle(TextFieldStyle::roundedBorder).frame(200),
        Image::systemName("exclamationmark.triangle").foregroundStyle(Color::orange),
    })
        .padding(12);
}

TEST(Paint, SnapshotsInLightAndDarkAtBothScales) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (double scale : {1.0, 2.0}) {
            ViewHarness inspector(sampleView(), {320, 330}, {.colorScheme = scheme, .scale = scale});
            const std::string name = std::string("sample-") + (scheme == ColorScheme::light ? "light" : "dark") + "@" +
                                     std::to_string(int(scale)) + "x.png";
            const fs::path file = snapshotDir() / name;
            inspector.writePNG(file);
            const Rect red = inspector.findIdentifier("red").frame();
            // The middle of the block is sampled so that no blended edge pixel is read. The frame
            // is in points; pixelAt applies the scale.
            const RGBA px = pixelAt(file, {red.midX(), red.midY()}, scale);
            const RGBA expected = systemColorValue(SystemColor::red, scheme);
            // The tolerance of 0.02 is about five steps of an 8-bit channel, which leaves room for
            // rounding on the way through the PNG.
            EXPECT_NEAR(px.red, expected.red, 0.02) << name;
            EXPECT_NEAR(px.green, expected.green, 0.02) << name;
            EXPECT_NEAR(px.blue, expected.blue, 0.02) << name;
            // The sample's 12 points of padding keep its content away from this corner, so the
            // window background shows.
            const RGBA bg = pixelAt(file, {1, 1}, scale);
            const RGBA window = systemColorValue(SystemColor::windowBackground, scheme);
            EXPECT_NEAR(bg.red, window.red, 0.02) << name;
        }
    }
}

// Builds a small asset bundle on disk for each test and removes it afterwards. One colour is well
// formed with a light and a dark entry; the other is damaged.
class AssetColors : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's bundle.
        bundle_ = fs::path(::testing::TempDir()) / ("ui-assets-" + std::to_string(::getpid()));
        fs::remove_all(bundle_);
        // A flat resource bundle, as packages ship theirs.
        const fs::path catalog = bundle_ / "Colors.xcassets";
        // The components mix three notations on purpose: a fraction ("0.400"), a hexadecimal byte
        // ("0x99", which is 153 / 255 = 0.6) and a decimal byte ("128", which is 128 / 255).
        write(catalog / "Ocean.colorset" / "Contents.json", R"({"colors":[
            {"idiom":"universal","color":{"color-space":"srgb","components":{"red":"0.000","green":"0.400","blue":"0x99","alpha":"1.000"}}},
            {"idiom":"universal","appearances":[{"appearance":"luminosity","value":"dark"}],
             "color":{"color-space":"srgb","components":{"red":"255","green":"128","blue":"0","alpha":"0.5"}}}]})");
        // The JSON is cut off in the middle, and the set lies in a subfolder, although tests ask
        // for it by its bare name.
        write(catalog / "Group" / "Broken.colorset" / "Contents.json", R"({"colors":[{"color":)");
        // Tests in one process share the bundle path, so results kept from an earlier test have to
        // be dropped, and that after the new files are in place.
        paint::resetAssetCatalogs();
    }
    void TearDown() override { fs::remove_all(bundle_); }
    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anything reads it.
        std::ofstream(file) << text;
    }
    fs::path bundle_;
};

TEST_F(AssetColors, LightAndDarkAppearancesFromTheCatalog) {
    const Color ocean = Color::named("Ocean", bundle_);
    EXPECT_EQ(ocean.resolve(ColorScheme::light), (RGBA{0, 0.4, 0x99 / 255.0, 1}));
    const RGBA dark = ocean.resolve(ColorScheme::dark);
    EXPECT_DOUBLE_EQ(dark.red, 1.0);
    EXPECT_NEAR(dark.green, 128 / 255.0, 1e-9);
    EXPECT_DOUBLE_EQ(dark.alpha, 0.5);
    // Opacity multiplies the catalog's alpha: 1.0 in the light entry times 0.5.
    EXPECT_DOUBLE_EQ(ocean.opacity(0.5).resolve(ColorScheme::light).alpha, 0.5);
}

TEST_F(AssetColors, MissingIsClearAndLoggedOnceDamagedIsAnErrorLine) {
    oslog::LogCapture capture;
    const Color missing = Color::named("Nowhere", bundle_);
    // Two lookups under different schemes must still produce one log line, so the line is tied to
    // the name and not to the scheme.
    EXPECT_EQ(missing.resolve(ColorScheme::light).alpha, 0);
    EXPECT_EQ(missing.resolve(ColorScheme::dark).alpha, 0);
    const Color broken = Color::named("Broken", bundle_);
    EXPECT_EQ(broken.resolve(ColorScheme::light).alpha, 0);
    // The second lookup of the damaged colour gives clear again but adds no line.
    EXPECT_EQ(broken.resolve(ColorScheme::light).alpha, 0);
    const auto entries = capture.entries();
    int missingLines = 0, brokenLines = 0;
    for (const auto& e : entries) {
        if (e.message.find("'Nowhere'") != std::string::npos) ++missingLines;
        if (e.message.find("Broken.colorset") != std::string::npos) ++brokenLines;
    }
    EXPECT_EQ(missingLines, 1);
    EXPECT_EQ(brokenLines, 1);
    // A view filled with it draws nothing and does not fail.
    ViewHarness inspector(View(missing).frame(10, 10), {20, 20});
    EXPECT_NO_THROW(inspector.writePNG(snapshotDir() / "missing-color.png"));
}

TEST(Paint, UnknownSymbolDrawsNothingAndLogsOnce) {
    oslog::LogCapture capture;
    // The same unknown name sits in two images, and the picture is written twice, so a line per
    // use would show up as several.
    ViewHarness inspector(HStack({Image::systemName("no.such.symbol"), Image::systemName("no.such.symbol")}), {60, 30});
    inspector.writePNG(snapshotDir() / "missing-symbol.png");
    inspector.writePNG(snapshotDir() / "missing-symbol.png");
    int lines = 0;
    for (const auto& e : capture.entries())
        if (e.message.find("no.such.symbol") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
}

TEST(Paint, SymbolsTakeTheirForegroundColour) {
    ViewHarness inspector(Image::systemName("circle.fill").foregroundStyle(Color::green).frame(20, 20), {20, 20},
                            {.scale = 2});
    const fs::path file = snapshotDir() / "symbol-green.png";
    inspector.writePNG(file);
    // Pixel (20, 20) of a 40 by 40 picture, the middle of the filled circle.
    const RGBA px = pixelAt(file, {10, 10}, 2);
    const RGBA green = systemColorValue(SystemColor::green, ColorScheme::light);
    EXPECT_NEAR(px.green, green.green, 0.02);
    EXPECT_NEAR(px.red, green.red, 0.02);
}

// Every symbol the programs show (share sheet, design package, widget, device rows), drawn
// in its foreground colour: a missing one leaves an empty square where a glyph belongs.
TEST(Paint, EverySymbolTheProgramsUseIsDrawnInItsColour) {
    const std::vector<std::string> symbols{
        "doc", "folder", "checkmark", "exclamationmark.triangle", "info.circle", "line.diagonal.arrow",
        "xmark.circle", "xmark.circle.fill", "magnifyingglass", "circle.fill", "slash.circle.fill", "paperplane",
        "desktopcomputer", "iphone.gen3", "ipad", "server.rack", "smartphone", "appletv", "visionpro",
    };
    // With 4 points of padding on both sides a symbol's cell is 32 points wide, so symbol i starts
    // at i * 32 and the 19 symbols make a strip of 608 points.
    constexpr double side = 24, scale = 2;
    std::vector<View> row;
    for (const auto& name : symbols) row.push_back(Image::systemName(name).resizable().frame(side, side).padding(4));
    oslog::LogCapture capture;
    ViewHarness inspector(HStack({.spacing = 0}, row).foregroundStyle(Color::indigo),
                            {(side + 8) * double(symbols.size()), side + 8}, {.scale = scale});
    const fs::path file = snapshotDir() / "symbols.png";
    inspector.writePNG(file);
    const RGBA indigo = systemColorValue(SystemColor::indigo, ColorScheme::light);
    const Picture picture(file, scale);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        SCOPED_TRACE(symbols[i]);
        EXPECT_TRUE(paint::isKnownSymbol(symbols[i]));
        // "covered" counts the glyph's pixels and "tinted" those close to indigo. At least 8 % of
        // the square must be covered: more than 184 of its 2304 pixels.
        int covered = 0, tinted = 0;
        // Half-point steps at scale 2 visit each pixel of the square once, 48 by 48. The loops
        // start at 4 to skip the padding.
        for (double y = 4; y < 4 + side; y += 0.5) {
            for (double x = 4; x < 4 + side; x += 0.5) {
                const RGBA px = picture.at({double(i) * (side + 8) + x, y});
                if (px.alpha < 0.9 || px.red > 0.9) continue;  // the white background
                ++covered;
                if (std::abs(px.red - indigo.red) < 0.06 && std::abs(px.blue - indigo.blue) < 0.06) ++tinted;
            }
        }
        // A glyph covers a good part of its square, and its opaque pixels are the colour.
        EXPECT_GT(covered, int(side * side * 4 * 0.08));
        // Pixels on a glyph's edge blend with the white behind and miss the tolerance, so no more
        // than a majority is asked for.
        EXPECT_GT(tinted, covered / 2);
    }
    // A name without a drawing would be reported in the log, even if something had been painted in
    // its place.
    for (const auto& e : capture.entries()) EXPECT_EQ(e.message.find("No system symbol"), std::string::npos) << e.message;
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

// "plain marked plain" with "marked" white on blue, as a search marks its terms.
foundation::AttributedString markedText() {
    foundation::AttributedString text("plain marked plain");
    foundation::AttributeContainer marked;
    marked.backgroundColor = foundation::Color::blue();
    marked.foregroundColor = foundation::Color::white();
    // "plain " fills characters 0 to 5, so the marked word starts at 6 and ends before 12.
    text.mergeAttributes(marked, {6, 12});
    return text;
}

TEST(Paint, AttributedRunsKeepTheirColours) {
    const foundation::AttributedString text = markedText();
    // No scale is passed here, yet the pixels are read at scale 2: the sampling relies on 2 being
    // the harness's default. The other text tests below do the same.
    ViewHarness inspector(Text(text).font(Font::system(20)).fixedSize(), {300, 60});
    const fs::path file = snapshotDir() / "attributed.png";
    inspector.writePNG(file);
    const auto view = inspector.findType("Text");
    EXPECT_EQ(view.text(), "plain marked plain");
    // Left of the middle of the marked word lies its blue background (white text over it).
    const Rect f = view.frame();
    int blue = 0;
    // Scans one row, 3 points below the top of the frame, with one sample per point, so the count
    // is roughly the width of the blue background in points.
    for (double x = f.minX(); x < f.maxX(); x += 1) {
        const RGBA px = pixelAt(file, {x, f.minY() + 3}, 2);
        if (px.blue > 0.9 && px.red < 0.2) ++blue;
    }
    EXPECT_GT(blue, 30);  // the run "marked", about 60 points at 20 points
}

// Colours take no part in measuring: a text marked in other colours shares the plain one's
// measurement, and each is painted in its own colours.
TEST(Paint, MarkedAndPlainTextShareAMeasurementNotTheirColours) {
    const foundation::AttributedString marked = markedText();
    // The count belongs to this thread's measurer, so the comparison means something only while
    // the harnesses lay out on the test's own thread.
    auto& measurer = layout::TextMeasurer::forThread();
    auto blueColumns = [](const fs::path& file, const Rect& f) {
        int count = 0;
        for (double x = f.minX(); x < f.maxX(); x += 1) {
            const RGBA px = pixelAt(file, {x, f.minY() + 3}, 2);
            if (px.blue > 0.9 && px.red < 0.2) ++count;
        }
        return count;
    };
    // Both texts get the same font and size, which leaves the colours as the one difference
    // between them.
    const auto text = [](const foundation::AttributedString& s) { return Text(s).font(Font::system(21)).fixedSize(); };

    ViewHarness plain(text(foundation::AttributedString("plain marked plain")), {300, 60});
    const fs::path plainFile = snapshotDir() / "plain-before.png";
    plain.writePNG(plainFile);
    const Rect plainFrame = plain.findType("Text").frame();
    // Read after the plain text has been laid out and written, so any increase later would come
    // from the coloured one.
    const std::size_t measured = measurer.measurements();

    ViewHarness coloured(text(marked), {300, 60});
    const fs::path markedFile = snapshotDir() / "marked.png";
    coloured.writePNG(markedFile);
    EXPECT_EQ(measurer.measurements(), measured);
    EXPECT_EQ(coloured.findType("Text").frame(), plainFrame);
    EXPECT_GT(blueColumns(markedFile, plainFrame), 30);

    const fs::path plainAgain = snapshotDir() / "plain-after.png";
    // The plain text is painted again after the marked one has used the shared measurement; blue
    // showing up here would mean that colours had leaked into it.
    plain.writePNG(plainAgain);
    EXPECT_EQ(blueColumns(plainFile, plainFrame), 0);
    EXPECT_EQ(blueColumns(plainAgain, plainFrame), 0);
}

// A text marked again in other colours (a search typed further) keeps its layout: only its
// painting changes. Other fonts in a run are laid out again.
struct MarkStep : ObservableObject {
    // Picks the styling of the row: 0 is plain, 1 colours the middle word, and any other value
    // sets that word in bold.
    Published<int> value{*this, 0};
};

// The characters are the same in every step, so a new layout can come only from the styling.
// Reading the step inside body is what makes a write to it update the row.
struct MarkedRow : ViewModifiers<MarkedRow> {
    ObservedObject<MarkStep> step;
    View body() const {
        const int v = step->value.get();
        const Text text = v == 0   ? Text(foundation::AttributedString("plain marked plain"))
                          : v == 1 ? Text(markedText())
                                   : Text::verbatim("plain ") + Text::verbatim("marked").bold() + Text::verbatim(" plain");
        return HStack({Circle().fill(Color::gray).frame(20, 20), text.font(Font::system(21)).fixedSize()});
    }
};

TEST(Paint, ATextMarkedInOtherColoursKeepsItsLayout) {
    auto step = std::make_shared<MarkStep>();
    ViewHarness inspector(MarkedRow{.step = step}, {320, 60});
    auto& layout = inspector.host().layout();
    const Rect plain = inspector.findType("Text").frame();
    // Writes the row as it stands and counts blue samples across the plain text's frame. That
    // frame also fits the coloured text, as the test checks first; the wider bold text is not
    // scanned.
    auto blueColumns = [&](const char* name) {
        const fs::path file = snapshotDir() / name;
        inspector.writePNG(file);
        int count = 0;
        for (double x = plain.minX(); x < plain.maxX(); x += 1) {
            const RGBA px = pixelAt(file, {x, plain.minY() + 3}, 2);
            if (px.blue > 0.9 && px.red < 0.2) ++count;
        }
        return count;
    };
    EXPECT_EQ(blueColumns("row-plain.png"), 0);

    // Taken once the first picture is written, so the initial layout is already counted.
    const std::size_t computed = layout.computeCount();
    step->value = 1;
    inspector.render();
    EXPECT_EQ(layout.computeCount(), computed) << "a change of colours only was laid out again";
    EXPECT_EQ(inspector.findType("Text").frame(), plain);
    EXPECT_GT(blueColumns("row-marked.png"), 30);

    step->value = 2;  // the marked word in bold: wider
    inspector.render();
    EXPECT_GT(layout.computeCount(), computed);
    EXPECT_GT(inspector.findType("Text").frame().width(), plain.width());

    // Going back from bold must restore the narrower frame and leave no blue behind.
    step->value = 0;
    inspector.render();
    EXPECT_EQ(inspector.findType("Text").frame(), plain);
    EXPECT_EQ(blueColumns("row-plain-again.png"), 0);
}

// Curved outlines are filled from a cached coverage mask: the pixels must be the ones cairo's
// own fill gives, wherever the outline lands on the pixel grid and however the target scales.
TEST(Paint, CurvedFillsFromTheCoverageCacheMatchCairosOwnFill) {
    using paint::DisplayItem;
    // Most origins and sizes are fractional so that outlines fall between pixels, where coverage
    // of the edges is hardest to match.
    const std::vector<std::pair<Shape, Rect>> shapes = {
        {Circle(), {{3.25, 5.5}, {31.5, 31.5}}},
        {Ellipse(), {{40.4, 2.6}, {22.3, 13.1}}},
        {Capsule(), {{70, 4.75}, {40, 17}}},
        {RoundedRectangle(8, RoundedCornerStyle::continuous), {{5.1, 44.3}, {50, 30}}},
        {RoundedRectangle(6), {{60.5, 44.5}, {33.3, 21.7}}},
        {Circle().inset(2.5), {{100.2, 40.8}, {25, 25}}},
        // Too large for a mask: filled directly, and still equal.
        {RoundedRectangle(12), {{0, 80}, {300, 270}}},
    };
    // Used in turn by shape index. Two are translucent, so a wrong coverage value or a shape
    // blended twice would show in the bytes.
    const RGBA colors[] = {{0, 0.478, 1, 0.15}, {0.9, 0.2, 0.1, 1}, {0.1, 0.7, 0.3, 0.6}};
    struct Setup {
        const char* name;
        double deviceScale;  // the surface's own, as a window's frame has
        double ctmScale;
        Point ctmOffset;
        bool inGroup;        // an opacity group under a clip (its surface has a device offset)
        double scaleEffect;  // a scale op about (10, 10), 1 for none
    };
    const Setup setups[] = {
        {"scale 1", 1, 1, {0, 0}, false, 1},
        {"scale 2", 1, 2, {0, 0}, false, 1},
        {"device scale 2", 2, 1, {0, 0}, false, 1},
        {"device scale 2 in a group", 2, 1, {0, 0}, true, 1},
        {"scale 2 at a fractional offset", 1, 2, {0.3, 0.7}, false, 1},
        {"scale 1 at a fractional offset in a group", 1, 1, {-0.45, 0.2}, true, 1},
        {"scale effect 1.5 at scale 2", 1, 2, {0, 0}, false, 1.5},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        // The surface grows with every scale in play: "scale effect 1.5 at scale 2" gives 960 by
        // 1080 pixels, enough for the enlarged shapes.
        const int w = int(320 * setup.deviceScale * setup.ctmScale * setup.scaleEffect);
        const int h = int(360 * setup.deviceScale * setup.ctmScale * setup.scaleEffect);
        auto surfaceFor = [&] {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_surface_set_device_scale(s, setup.deviceScale, setup.deviceScale);
            return s;
        };
        // Both surfaces start from the same opaque white. The offset is applied before the scale,
        // so it is not multiplied by it: 0.3 stays 0.3 of a pixel at scale 2.
        auto prepare = [&](cairo_t* cr) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            cairo_translate(cr, setup.ctmOffset.x, setup.ctmOffset.y);
            cairo_scale(cr, setup.ctmScale, setup.ctmScale);
        };
        const Rect clip{{2.5, 1.5}, {300, 350}};
        paint::DisplayList list;
        if (setup.inGroup) {
            list.items.push_back({.op = DisplayItem::Op::clip, .rect = clip});
            list.items.push_back({.op = DisplayItem::Op::beginOpacity});
        }
        list.items.push_back({.op = DisplayItem::Op::save});
        // The scale op carries its fixed point in the rect's origin and its factors in the rect's
        // size.
        if (setup.scaleEffect != 1)
            list.items.push_back({.op = DisplayItem::Op::scale,
                                  .rect = {{10, 10}, {setup.scaleEffect, setup.scaleEffect}}});
        for (std::size_t i = 0; i < shapes.size(); ++i)
            list.items.push_back({.op = DisplayItem::Op::fill,
                                  .rect = shapes[i].second,
                                  .shape = shapes[i].first,
                                  .color = colors[i % 3]});
        list.items.push_back({.op = DisplayItem::Op::restore});
        if (setup.inGroup) list.items.push_back({.op = DisplayItem::Op::endOpacity, .opacity = 1});

        cairo_surface_t* cached = surfaceFor();
        cairo_t* cr = cairo_create(cached);
        prepare(cr);
        // The counter keeps running across setups, so the difference is what gets compared.
        const std::size_t before = paint::coverageFills();
        list.paint(cr);
        list.paint(cr);  // the second time from masks made the first
        // Six of the seven shapes go through masks and the large one does not, so two paints make
        // 12 mask fills. Paints that create a mask count like those that reuse one.
        EXPECT_EQ(paint::coverageFills() - before, 2 * (shapes.size() - 1));
        cairo_destroy(cr);

        cairo_surface_t* direct = surfaceFor();
        cr = cairo_create(direct);
        prepare(cr);
        if (setup.inGroup) {
            cairo_rectangle(cr, clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
            cairo_clip(cr);
        }
        // Matches the two paints above: translucent fills build up, so 0.15 painted twice covers 1
        // - 0.85 * 0.85 = 0.2775, and a single pass would differ.
        for (int pass = 0; pass < 2; ++pass) {
            // The group plays the part of the opacity ops: the shapes are drawn onto a surface of
            // their own and then blended back at full opacity.
            if (setup.inGroup) cairo_push_group(cr);
            cairo_save(cr);
            if (setup.scaleEffect != 1) {
                // Moving the fixed point to the origin and back scales about (10, 10): with 1.5, a
                // point at x = 20 lands at 10 + 10 * 1.5 = 25.
                cairo_translate(cr, 10, 10);
                cairo_scale(cr, setup.scaleEffect, setup.scaleEffect);
                cairo_translate(cr, -10, -10);
            }
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                cairo_new_path(cr);
                // The outline comes from the painter's own path builder, so the comparison is
                // about how it is filled and not about its shape.
                paint::shapePath(cr, shapes[i].first, shapes[i].second);
                const RGBA& c = colors[i % 3];
                cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
                cairo_fill(cr);
            }
            cairo_restore(cr);
            if (setup.inGroup) {
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, 1);
            }
        }
        cairo_destroy(cr);

        cairo_surface_flush(cached);
        cairo_surface_flush(direct);
        const unsigned char* a = cairo_image_surface_get_data(cached);
        const unsigned char* b = cairo_image_surface_get_data(direct);
        // One stride serves both surfaces, as they have the same format and width.
        const int stride = cairo_image_surface_get_stride(cached);
        int worst = 0, differing = 0, painted = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 4; ++x) {
                const int d = std::abs(int(a[y * stride + x]) - int(b[y * stride + x]));
                worst = std::max(worst, d);
                differing += d > 0;
                // Any byte that is no longer 255 has been painted over the white. Without this
                // count, two blank surfaces would pass as equal.
                painted += b[y * stride + x] != 255;
            }
        EXPECT_GT(painted, w * h / 10);  // the shapes were drawn at all
        // Compositing through a mask may round a channel differently, by a step or two.
        EXPECT_LE(worst, 2) << differing << " bytes differ";
        cairo_surface_destroy(cached);
        cairo_surface_destroy(direct);
    }
    // A vector target keeps its outlines: nothing is drawn from a mask there.
    paint::DisplayList curves;
    for (const auto& [shape, rect] : shapes)
        curves.items.push_back({.op = DisplayItem::Op::fill, .rect = rect, .shape = shape, .color = colors[0]});
    // Null extents make the recording unbounded, so no shape is cut off. It stores drawing
    // commands instead of pixels, and the mask counter must therefore stand still.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    const std::size_t before = paint::coverageFills();
    curves.paint(cr);
    EXPECT_EQ(paint::coverageFills(), before);
    cairo_destroy(cr);
    cairo_surface_destroy(recording);
}

}  // namespace
}  // namespace platform::ui
