#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/graph/Node.h"
#include "platform/ui/inspect/ViewHarness.h"
#include "platform/ui/observable/Published.h"
#include "platform/ui/paint/Painter.h"
#include "platform/ui/tests/DrawnTexts.h"

namespace platform::ui {
namespace {

// A list of 100 rows of 20 points in a scroll view 60 points high, between a header and a
// footer: three rows on the screen, and two more in the window but hidden by the scroll view.
struct Sheet : ObservableObject {
    Published<std::string> title{*this, "a"};
    Published<int> first{*this, 0};            // the first row listed
    Published<std::string> suffix{*this, ""};  // handed to the rows as part of their value
    Published<double> top{*this, 0};             // room above the header
};

struct SheetRow : ViewModifiers<SheetRow> {
    ObservedObject<Sheet> model;
    int index = 0;
    std::string suffix;
    std::shared_ptr<std::vector<int>> bodies;
    View body() const {
        bodies->push_back(index);
        return Text::verbatim("row " + std::to_string(index) + " " + model->title.get() + suffix)
            .frame({.maxWidth = infinity, .alignment = Alignment::leading})
            .frame(std::nullopt, 20);
    }
};

struct SheetList : ViewModifiers<SheetList> {
    ObservedObject<Sheet> model;
    std::shared_ptr<std::vector<int>> bodies;
    View body() const {
        auto m = model.get();
        std::vector<View> rows;
        for (int i = m->first.get(); i < 100; ++i)
            rows.push_back(View(SheetRow{.model = model, .index = i, .suffix = m->suffix.get(), .bodies = bodies}).id(i));
        // What lies below the room above is offered the same whatever its height: it only moves.
        return VStack({.spacing = 0}, {
            Color::clear.frame(200, m->top.get()),
            VStack({.spacing = 0}, {
                Text::verbatim("header").frame(200, 40),
                ScrollView(VStack({.spacing = 0}, std::move(rows))).frame(200, 60),
                Text::verbatim("footer").frame(200, 40),
            })
                .fixedSize(),
        })
            .frame(200, 140, Alignment::top);
    }
};

// The rows' texts a display list draws, from top to bottom, with where it draws them.
std::vector<std::pair<std::string, double>> drawnTexts(const paint::DisplayList& list) {
    auto out = testing::drawnTexts(list);
    std::erase_if(out, [](const auto& drawn) { return !drawn.first.starts_with("row "); });
    return out;
}

std::vector<std::string> rowTexts(int from, int to, const std::string& title) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back("row " + std::to_string(i) + " " + title);
    return out;
}

std::vector<std::string> textsOf(const std::vector<std::pair<std::string, double>>& drawn) {
    std::vector<std::string> out;
    for (const auto& [text, y] : drawn) out.push_back(text);
    return out;
}

std::map<int, int> counted(const std::vector<int>& bodies) {
    std::map<int, int> out;
    for (int i : bodies) ++out[i];
    return out;
}

// Rows near the screen (a few points beyond what it shows, as painting keeps a margin, or in
// the window under another view) may run with those on it; rows far from it wait. Each of
// `shown` ran once, and none from `from` on.
void expectRanUpTo(const std::vector<int>& bodies, std::vector<int> shown, int from) {
    const auto ran = counted(bodies);
    for (int i : shown) EXPECT_EQ(ran.count(i) ? ran.at(i) : 0, 1) << "row " << i;
    for (const auto& [i, times] : ran) {
        EXPECT_LT(i, from) << "row " << i << " ran before the frame";
        EXPECT_EQ(times, 1) << "row " << i;
    }
}

// A change to every row runs the bodies of the rows on the screen before the frame, and the
// others' once the frame is built; the rows that a change, a scroll or a removal above brings
// on the screen show it in the same frame; the frame is the one a fresh sheet draws.
TEST(OffScreenBodies, WaitForTheFrameUnlessTheyComeOnTheScreen) {
    const Size size{200, 140};
    auto model = std::make_shared<Sheet>();
    auto bodies = std::make_shared<std::vector<int>>();
    ViewHarness inspector(SheetList{.model = model, .bodies = bodies}, size);
    ViewHost& host = inspector.host();
    ASSERT_EQ(bodies->size(), 100u);

    // The three rows on the screen run before the frame, and show the change.
    bodies->clear();
    model->title = "b";
    host.update();
    expectRanUpTo(*bodies, {0, 1, 2}, 6);
    const std::size_t beforeFrame = bodies->size();
    const auto first = drawnTexts(host.displayList());
    EXPECT_EQ(textsOf(first), rowTexts(0, 3, "b"));
    // Once the frame is built each of the others runs once, in an update of their own.
    EXPECT_EQ(bodies->size(), beforeFrame);
    EXPECT_TRUE(inspector.graph().needsUpdate());
    inspector.pump();
    if (inspector.graph().needsUpdate()) host.update();
    EXPECT_FALSE(inspector.graph().hasDeferred());
    EXPECT_EQ(bodies->size(), 100u);
    EXPECT_EQ(counted(*bodies).size(), 100u);

    // Rows scrolled on the screen before the others have run are brought up to date first.
    bodies->clear();
    model->title = "c";
    host.update();
    host.scroll(Point{100, 70}, 0, 400);
    auto scrolled = drawnTexts(host.displayList());
    EXPECT_EQ(textsOf(scrolled), rowTexts(20, 23, "c"));
    inspector.pump();
    host.scroll(Point{100, 70}, 0, -400);
    host.displayList();
    inspector.pump();

    // The rows above go while every row changes: rows from far below come to the top.
    bodies->clear();
    model->title = "d";
    model->first = 50;
    const auto moved = drawnTexts(host.displayList());
    EXPECT_EQ(textsOf(moved), rowTexts(50, 53, "d"));
    {
        auto same = std::make_shared<Sheet>();
        same->title = "d";
        same->first = 50;
        ViewHarness fresh(SheetList{.model = same, .bodies = std::make_shared<std::vector<int>>()}, size);
        EXPECT_EQ(moved, drawnTexts(fresh.host().displayList()));
    }
    // A new value for waiting rows, twice before they run: they show the last one.
    bodies->clear();
    model->suffix = "!";
    host.update();
    model->suffix = "?";
    host.update();
    EXPECT_EQ(textsOf(drawnTexts(host.displayList())), rowTexts(50, 53, "d?"));
    inspector.pump();
    if (inspector.graph().needsUpdate()) host.update();
    EXPECT_NO_THROW(inspector.findText("row 99 d?"));
    EXPECT_FALSE(inspector.findOptional(byText("row 99 d!")));

    // Rows still waiting go before they ran: they never run, and nothing reaches them.
    bodies->clear();
    model->title = "f";
    host.update();
    model->first = 70;
    host.displayList();
    inspector.pump();
    if (inspector.graph().needsUpdate()) host.update();
    const auto ran = counted(*bodies);
    for (int i = 56; i < 70; ++i) EXPECT_EQ(ran.count(i), 0u) << "row " << i;
    for (int i = 50; i < 100; ++i) {
        if (i >= 53 && i < 70) continue;
        EXPECT_EQ(ran.count(i) ? ran.at(i) : 0, 1) << "row " << i;
    }
    EXPECT_EQ(textsOf(drawnTexts(host.displayList())), rowTexts(70, 73, "f?"));

    // An animated change moves what is off the screen too: nothing waits.
    bodies->clear();
    withAnimation(Animation::linear(0.2), [&] { model->title = "e"; });
    host.update();
    EXPECT_FALSE(inspector.graph().hasDeferred());
    EXPECT_EQ(bodies->size(), 30u);
}

// A scroll view that moves into the window (here with what is above it, which only moves)
// brings its rows on the screen with the change that came with the move.
TEST(OffScreenBodies, RowsOfAScrollViewMovedIntoTheWindowShowTheChange) {
    auto model = std::make_shared<Sheet>();
    model->top = 120;  // the scroll view well below the window
    auto bodies = std::make_shared<std::vector<int>>();
    ViewHarness inspector(SheetList{.model = model, .bodies = bodies}, {200, 140});
    ViewHost& host = inspector.host();

    bodies->clear();
    model->title = "b";
    EXPECT_TRUE(textsOf(drawnTexts(host.displayList())).empty());
    EXPECT_TRUE(bodies->empty());
    inspector.pump();
    host.displayList();
    EXPECT_EQ(bodies->size(), 100u);

    bodies->clear();
    model->top = 0;
    model->title = "c";
    EXPECT_EQ(textsOf(drawnTexts(host.displayList())), rowTexts(0, 3, "c"));
    expectRanUpTo(*bodies, {0, 1, 2}, 6);
}

// Rows laid out below the window and drawn in it by an offset are on the screen, also when
// nothing else changes (no layout moves anything).
struct OffsetRows : ViewModifiers<OffsetRows> {
    std::shared_ptr<Sheet> model;  // rows 5-9's
    std::shared_ptr<Sheet> still;  // the others'
    std::shared_ptr<std::vector<int>> bodies;
    View body() const {
        std::vector<View> rows;
        for (int i = 0; i < 10; ++i)
            rows.push_back(View(SheetRow{.model = i < 5 ? still : model, .index = i, .bodies = bodies}));
        return VStack({.spacing = 0}, std::move(rows)).offset(0, -100).frame(200, 100, Alignment::top);
    }
};

TEST(OffScreenBodies, RowsDrawnElsewhereThanLaidOutAreTakenToBeOnTheScreen) {
    auto model = std::make_shared<Sheet>();
    auto bodies = std::make_shared<std::vector<int>>();
    ViewHarness inspector(OffsetRows{.model = model, .still = std::make_shared<Sheet>(), .bodies = bodies}, {200, 100});
    model->title = "b";
    const auto drawn = textsOf(drawnTexts(inspector.host().displayList()));
    std::vector<std::string> shown;
    for (const auto& text : drawn)
        if (text.substr(4, 1) >= "5") shown.push_back(text);  // rows 5-9 are the ones in the window
    EXPECT_EQ(shown, rowTexts(5, 10, "b"));
}

}  // namespace
}  // namespace platform::ui
