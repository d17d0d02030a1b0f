#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/ui/inspect/ViewHarness.h"
#include "platform/ui/observable/Published.h"

namespace platform::ui {
namespace {

// One layout case: a view in a root of `root` size, and the frames of the views marked with
// accessibilityIdentifier("a"), ("b") … that it must produce (points, root coordinates).
struct LayoutCase {
    std::string name;
    std::function<View()> view;
    Size root;
    std::vector<std::pair<std::string, Rect>> expected;
};

View box(const std::string& id, Color color = Color::blue) { return View(color).accessibilityIdentifier(id); }

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, FramesAsExpected) {
    const LayoutCase& c = GetParam();
    ViewHarness inspector(c.view(), c.root);
    for (const auto& [id, rect] : c.expected) {
        const Rect f = inspector.findIdentifier(id).frame();
        EXPECT_NEAR(f.origin.x, rect.origin.x, 0.01) << c.name << " " << id << " x";
        EXPECT_NEAR(f.origin.y, rect.origin.y, 0.01) << c.name << " " << id << " y";
        EXPECT_NEAR(f.size.width, rect.size.width, 0.01) << c.name << " " << id << " width";
        EXPECT_NEAR(f.size.height, rect.size.height, 0.01) << c.name << " " << id << " height";
    }
}

INSTANTIATE_TEST_SUITE_P(
    UiFacts, LayoutTable,
    ::testing::Values(
        // §1.2: two flexible colours share the row; the gap is the default 8.
        LayoutCase{"hstack_two_flexible",
                   [] { return HStack({box("a"), box("b")}); },
                   {208, 50},
                   {{"a", {{0, 0}, {100, 50}}}, {"b", {{108, 0}, {100, 50}}}}},
        // A fixed child is sized first; the flexible one takes what is left.
        LayoutCase{"hstack_fixed_and_flexible",
                   [] { return HStack({box("a").frame(50, 20), box("b")}); },
                   {208, 50},
                   {{"a", {{0, 15}, {50, 20}}}, {"b", {{58, 0}, {150, 50}}}}},
        // §1.2, §1.4: a spacer only takes what the others leave: the colour gets all but 8.
        LayoutCase{"color_and_spacer",
                   [] { return HStack({box("a"), Spacer().accessibilityIdentifier("s")}); },
                   {200, 40},
                   {{"a", {{0, 0}, {192, 40}}}, {"s", {{192, 20}, {8, 0}}}}},
        // Spacers sit flush against their neighbours (no gap) and push content apart.
        LayoutCase{"spacer_pushes_apart",
                   [] { return HStack({box("a").frame(20, 20), Spacer(), box("b").frame(30, 20)}); },
                   {200, 20},
                   {{"a", {{0, 0}, {20, 20}}}, {"b", {{170, 0}, {30, 20}}}}},
        // §1.2: overflowing fixed minimums: 75 + 100 in 150 overflows, centred in the root.
        LayoutCase{"overflow",
                   [] { return HStack({.spacing = 0}, {box("a").frame(75, 10), box("b").frame(100, 10)}); },
                   {150, 10},
                   {{"a", {{-12.5, 0}, {75, 10}}}, {"b", {{62.5, 0}, {100, 10}}}}},
        // layoutPriority: the higher group takes all but the others' minimum.
        LayoutCase{"layout_priority",
                   [] {
                       return HStack({.spacing = 0},
                                     {box("a").frame({.minWidth = 20}), box("b").frame({.minWidth = 30}).layoutPriority(1)});
                   },
                   {200, 10},
                   {{"a", {{0, 0}, {20, 10}}}, {"b", {{20, 0}, {180, 10}}}}},
        // VStack alignment and explicit spacing.
        LayoutCase{"vstack_leading",
                   [] {
                       return VStack({.alignment = HorizontalAlignment::leading, .spacing = 4},
                                     {box("a").frame(40, 10), box("b").frame(80, 10)});
                   },
                   {100, 100},
                   {{"a", {{10, 38}, {40, 10}}}, {"b", {{10, 52}, {80, 10}}}}},
        // §1.6: a fixed frame reports its size whatever the child picks; alignment inside.
        LayoutCase{"frame_alignment",
                   [] { return box("a").frame(10, 10).frame(60, 40, Alignment::topTrailing).accessibilityIdentifier("f"); },
                   {100, 100},
                   {{"f", {{20, 30}, {60, 40}}}, {"a", {{70, 30}, {10, 10}}}}},
        // maxWidth: infinity fills the proposal; the content aligns leading in it.
        LayoutCase{"max_width_infinity",
                   [] {
                       return box("a").frame(30, 10).frame({.maxWidth = infinity, .alignment = Alignment::leading})
                           .accessibilityIdentifier("f");
                   },
                   {200, 50},
                   {{"f", {{0, 20}, {200, 10}}}, {"a", {{0, 20}, {30, 10}}}}},
        // min and max both given: clamp(p, min, max), whatever the child.
        LayoutCase{"min_max_clamp",
                   [] { return box("a").frame(10, 10).frame({.minHeight = 35, .maxHeight = 35}).accessibilityIdentifier("f"); },
                   {100, 100},
                   {{"f", {{45, 32.5}, {10, 35}}}}},
        // Nested frames: the inner fixed frame wins over the outer's proposal.
        LayoutCase{"nested_frames",
                   [] { return box("a").frame(50, 50).frame(100, 20).accessibilityIdentifier("f"); },
                   {200, 200},
                   {{"f", {{50, 90}, {100, 20}}}, {"a", {{75, 75}, {50, 50}}}}},
        // §1.7: padding shrinks the proposal and grows the size; the default is 16.
        LayoutCase{"padding_default",
                   [] { return box("a").frame(20, 20).padding().accessibilityIdentifier("p"); },
                   {100, 100},
                   {{"p", {{24, 24}, {52, 52}}}, {"a", {{40, 40}, {20, 20}}}}},
        LayoutCase{"padding_edges",
                   [] {
                       return box("a").padding(Edges::top | Edges::leading | Edges::trailing, 10).accessibilityIdentifier("p");
                   },
                   {100, 100},
                   {{"p", {{0, 0}, {100, 100}}}, {"a", {{10, 10}, {80, 90}}}}},
        // §1.5: overlay and background take the primary's size.
        LayoutCase{"overlay_primary_size",
                   [] {
                       return box("a").frame(40, 20).overlay(box("o", Color::red).frame(10, 10), Alignment::bottomTrailing)
                           .background(box("b", Color::green));
                   },
                   {100, 100},
                   {{"a", {{30, 40}, {40, 20}}}, {"o", {{60, 50}, {10, 10}}}, {"b", {{30, 40}, {40, 20}}}}},
        // §1.5: a ZStack is as large as its largest child; children centred.
        LayoutCase{"zstack",
                   [] { return ZStack({box("a").frame(80, 20), box("b").frame(20, 60)}).accessibilityIdentifier("z"); },
                   {200, 200},
                   {{"z", {{60, 70}, {80, 60}}}, {"a", {{60, 90}, {80, 20}}}, {"b", {{90, 70}, {20, 60}}}}},
        // §1.9: a geometry reader takes the whole proposal and puts content top-leading.
        LayoutCase{"geometry_reader",
                   [] {
                       return GeometryReader([](const GeometryProxy& g) {
                           return box("a").frame(g.size.width / 4, g.size.height / 2);
                       });
                   },
                   {120, 80},
                   {{"a", {{0, 0}, {30, 40}}}}},
        // §1.10: aspect ratio fit in a wide proposal.
        LayoutCase{"aspect_fit",
                   [] { return box("a").aspectRatio(2.0, ContentMode::fit); },
                   {300, 100},
                   {{"a", {{50, 0}, {200, 100}}}}},
        // §1.8: fixedSize proposes nil: a colour takes its ideal 10 × 10.
        LayoutCase{"fixed_size_ideal",
                   [] { return box("a").fixedSize(); },
                   {300, 100},
                   {{"a", {{145, 45}, {10, 10}}}}},
        // §1.11: a divider in a VStack is a horizontal hairline across the width.
        LayoutCase{"divider_in_vstack",
                   [] {
                       return VStack({.spacing = 0}, {box("a").frame(100, 10), Divider().accessibilityIdentifier("d")});
                   },
                   {100, 20},
                   {{"d", {{0, 14.75}, {100, 0.5}}}}},
        // §1.6: idealWidth counts only under a nil proposal (here from fixedSize).
        LayoutCase{"ideal_width_under_fixed_size",
                   [] { return box("a").frame({.idealWidth = 70, .idealHeight = 30}).fixedSize().accessibilityIdentifier("f"); },
                   {200, 100},
                   {{"f", {{65, 35}, {70, 30}}}}},
        LayoutCase{"ideal_width_ignored_with_a_proposal",
                   [] { return box("a").frame({.idealWidth = 70}).accessibilityIdentifier("f"); },
                   {200, 100},
                   {{"f", {{0, 0}, {200, 100}}}}},
        // §1.4: a spacer's minLength holds even when the others want everything.
        LayoutCase{"spacer_min_length",
                   [] { return HStack({box("a"), Spacer(30).accessibilityIdentifier("s"), box("b")}); },
                   {230, 10},
                   {{"a", {{0, 0}, {100, 10}}}, {"s", {{100, 5}, {30, 0}}}, {"b", {{130, 0}, {100, 10}}}}},
        // Nested stacks: the inner VStack is a child of fixed and flexible parts.
        LayoutCase{"nested_stacks",
                   [] {
                       return HStack({.spacing = 10}, {box("a").frame(30, 30),
                                                        VStack({.spacing = 0}, {box("b"), box("c").frame(20, 20)})});
                   },
                   {200, 100},
                   {{"a", {{0, 35}, {30, 30}}}, {"b", {{40, 0}, {160, 80}}}, {"c", {{110, 80}, {20, 20}}}}},
        // §1.12: a vertical scroll view gives its content a nil height (ideal 10) and fills.
        LayoutCase{"scroll_view",
                   [] { return ScrollView(box("a").frame({.maxWidth = infinity})).accessibilityIdentifier("s"); },
                   {100, 60},
                   {{"s", {{0, 0}, {100, 60}}}, {"a", {{0, 0}, {100, 10}}}}}));

// Layout kept from earlier passes (sizes, stacks' distributions, measured texts) must give way
// to what changed: a view that changes is laid out as a fresh one of its new state would be.
struct Step : ObservableObject {
    Published<int> value{*this, 0};
};

struct Stepped : ViewModifiers<Stepped> {
    ObservedObject<Step> step;
    View (*make)(int) = nullptr;
    // Unchanging neighbours around the changing part, whose own layout stays cached.
    View body() const {
        return VStack({.spacing = 4}, {
            HStack({box("left").frame(24, 24), make(step->value.get()), Text::verbatim("tail").accessibilityIdentifier("tail")}),
            box("below").frame({.maxWidth = infinity, .minHeight = 10, .maxHeight = 10}),
        });
    }
};

struct ChangeCase {
    std::string name;
    View (*make)(int);
    std::vector<std::string> ids;  // besides "left", "tail" and "below"
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class LayoutAfterChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(LayoutAfterChange, MatchesAFreshLayout) {
    const ChangeCase& c = GetParam();
    std::vector<std::string> ids = c.ids;
    ids.insert(ids.end(), {"left", "tail", "below"});
    auto step = std::make_shared<Step>();
    Size size{260, 200};
    ViewHarness changed(Stepped{.step = step, .make = c.make}, size);
    auto expectFresh = [&](const std::string& when) {
        auto fresh = std::make_shared<Step>();
        fresh->value = step->value.get();
        ViewHarness expected(Stepped{.step = fresh, .make = c.make}, size);
        for (const auto& id : ids)
            EXPECT_EQ(changed.findIdentifier(id).frame(), expected.findIdentifier(id).frame()) << when << " " << id;
    };
    // Forth and back, so that sizes cached for the first state are met again.
    for (int value : {1, 0, 2}) {
        step->value = value;
        changed.render();
        expectFresh("step " + std::to_string(value));
    }
    // A narrower root offers every stack other lengths.
    size = {150, 200};
    changed.host().setSize(size);
    changed.render();
    expectFresh("narrower root");
}

const std::string kLong = "A name long enough to be cut off in a narrow row";

INSTANTIATE_TEST_SUITE_P(
    Caches, LayoutAfterChange,
    ::testing::Values(
        ChangeCase{"text_changes",
                   [](int s) {
                       return View(Text::verbatim(s == 1 ? kLong : s == 2 ? "mid length" : "short").lineLimit(1)
                                       .accessibilityIdentifier("t"));
                   },
                   {"t"}},
        ChangeCase{"fixed_frame_width",
                   [](int s) { return box("a").frame(s == 1 ? 80 : s == 2 ? 5 : 30, 20); },
                   {"a"}},
        ChangeCase{"flexible_frame_bounds",
                   [](int s) {
                       return VStack({Text::verbatim("inside").accessibilityIdentifier("t")})
                           .frame({.minWidth = s == 1 ? std::optional<double>(90) : std::nullopt,
                                   .maxWidth = s == 2 ? 40.0 : infinity})
                           .accessibilityIdentifier("f");
                   },
                   {"t", "f"}},
        ChangeCase{"padding",
                   [](int s) {
                       return Text::verbatim("padded").padding(Edges::horizontal, s == 1 ? 30 : s == 2 ? 0 : 4)
                           .accessibilityIdentifier("p");
                   },
                   {"p"}},
        ChangeCase{"environment_font",
                   [](int s) {
                       return VStack({Text::verbatim("Name").accessibilityIdentifier("n"),
                                      Text::verbatim(kLong).accessibilityIdentifier("d")})
                           .font(s == 1 ? Font::title : s == 2 ? Font::caption : Font::body)
                           .lineLimit(s == 2 ? std::optional<int>(1) : std::nullopt);
                   },
                   {"n", "d"}},
        ChangeCase{"spacer_min_length",
                   [](int s) {
                       return HStack({box("a").frame(10, 10), Spacer(s == 1 ? 60 : s == 2 ? 0 : 8).accessibilityIdentifier("s"),
                                      box("b").frame(10, 10)});
                   },
                   {"a", "s", "b"}},
        ChangeCase{"nested_stacks",
                   [](int s) {
                       std::vector<View> inner{box("a").frame(s == 1 ? 70 : 20, 10), Text::verbatim(kLong).accessibilityIdentifier("t")};
                       if (s == 2) inner.push_back(Divider().accessibilityIdentifier("d"));
                       return VStack({.alignment = HorizontalAlignment::leading}, inner)
                           .frame({.maxWidth = infinity, .alignment = Alignment::leading});
                   },
                   {"a", "t"}},
        ChangeCase{"zstack_and_priority",
                   [](int s) {
                       return ZStack({box("a").frame(s == 1 ? 50 : 20, 12),
                                      Text::verbatim("over").layoutPriority(s == 2 ? 1 : 0).accessibilityIdentifier("t")});
                   },
                   {"a", "t"}},
        // Descriptions rebuilt by the body with other layout values, around unchanged leaves.
        ChangeCase{"stack_spacing_and_alignment",
                   [](int s) {
                       return VStack({.alignment = s == 1 ? HorizontalAlignment::leading : HorizontalAlignment::trailing,
                                      .spacing = s == 2 ? 20.0 : 2.0},
                                     {box("a").frame(40, 10), box("b").frame(10, 10)});
                   },
                   {"a", "b"}},
        ChangeCase{"zstack_and_overlay_alignment",
                   [](int s) {
                       return ZStack({.alignment = s == 1 ? Alignment::topLeading : Alignment::bottomTrailing},
                                     {box("a").frame(40, 30), box("b").frame(10, 10)})
                           .overlay(box("o").frame(6, 6), s == 2 ? Alignment::leading : Alignment::trailing);
                   },
                   {"a", "b", "o"}},
        ChangeCase{"default_padding_edges_and_background_alignment",
                   [](int s) {
                       return box("a").frame(20, 20)
                           .padding(s == 1 ? Edges::horizontal : s == 2 ? Edges::top : Edges::all)
                           .background(box("b").frame(6, 6), s == 2 ? Alignment::topLeading : Alignment::bottomTrailing);
                   },
                   {"a", "b"}},
        ChangeCase{"symbol_and_resizable",
                   [](int s) {
                       Image image = Image::systemName(s == 1 ? "doc" : "checkmark");
                       if (s == 2) image = image.resizable();
                       return View(image).accessibilityIdentifier("i");
                   },
                   {"i"}},
        ChangeCase{"aspect_ratio_and_fixed_size",
                   [](int s) {
                       return box("a").aspectRatio(s == 1 ? 2.0 : 0.5, ContentMode::fit).frame({.maxWidth = 60})
                           .fixedSize(s == 2, false);
                   },
                   {"a"}},
        ChangeCase{"keyed_children_reordered",
                   [](int s) {
                       std::vector<int> order = s == 1 ? std::vector<int>{3, 1, 2} : s == 2 ? std::vector<int>{2, 3} : std::vector<int>{1, 2, 3};
                       return VStack({ForEach(order, [](int i) {
                           return View(box("k" + std::to_string(i)).frame(10.0 * i, 8));
                       })});
                   },
                   {"k2", "k3"}},
        // A row of a for-each grows: the stacks above the for-each, which is never laid out
        // itself, are laid out again.
        ChangeCase{"for_each_row_grows",
                   [](int s) {
                       return VStack({ForEach(std::vector<int>{1, 2}, [s](int i) {
                           return View(Text::verbatim(i == 2 && s == 1 ? kLong : "row").lineLimit(1)
                                           .accessibilityIdentifier("r" + std::to_string(i)));
                       })});
                   },
                   {"r1", "r2"}},
        ChangeCase{"progress_kind",
                   [](int s) {
                       return View(s == 1 ? ProgressView() : ProgressView(0.5)).accessibilityIdentifier("p");
                   },
                   {"p"}},
        // Marked in other colours (the same layout), then a run in bold (another).
        ChangeCase{"marked_runs",
                   [](int s) {
                       const Text text = s == 0   ? Text::verbatim(kLong)
                                         : s == 1 ? Text::verbatim("A name ") + Text::verbatim("long").foregroundColor(Color::white) +
                                                        Text::verbatim(" enough to be cut off in a narrow row")
                                                  : Text::verbatim("A name ") + Text::verbatim("long").bold() +
                                                        Text::verbatim(" enough to be cut off in a narrow row");
                       return View(text.lineLimit(1).accessibilityIdentifier("t"));
                   },
                   {"t"}},
        ChangeCase{"geometry_content",
                   [](int s) {
                       return GeometryReader([s](const GeometryProxy& proxy) {
                                  return View(box("g").frame(proxy.size.width / (s + 1), 10));
                              })
                           .frame(90, 20);
                   },
                   {"g"}}));

// A body run again keeps the layout of the parts whose descriptions came out equal: the badge
// beside the changed text is not sized again, the text and the stacks above it are.
struct Badged : ViewModifiers<Badged> {
    ObservedObject<Step> step;
    View body() const {
        return VStack({box("badge").frame(30, 30).padding(4).background(Color::blue).overlay(box("dot").frame(6, 6)),
                       Text::verbatim(step->value.get() == 1 ? "one" : "other")});
    }
};

TEST(LayoutAfterChange, UnchangedPartsOfARebuiltBodyKeepTheirLayout) {
    auto step = std::make_shared<Step>();
    ViewHarness inspector(Badged{.step = step}, {260, 200});
    auto& layout = inspector.host().layout();
    const std::size_t first = layout.computeCount();
    step->value = 1;
    inspector.render();
    const std::size_t again = layout.computeCount() - first;
    EXPECT_NO_THROW(inspector.findText("one"));
    // Of the first layout's sizes, the badge's nine nodes took more than half.
    EXPECT_GT(again, 0u);
    EXPECT_LT(again, first / 2) << "the unchanged badge was laid out again";
    const Rect badge = inspector.findIdentifier("badge").frame();
    ViewHarness fresh(Badged{.step = step}, {260, 200});
    EXPECT_EQ(badge, fresh.findIdentifier("badge").frame());
    EXPECT_EQ(inspector.findText("one").frame(), fresh.findText("one").frame());
}

// A subtree that only moved takes its new place in one write at its top, and what lies below
// follows when it is read. However often rows move unseen, through the for-each they dissolve
// from, and whatever changes in one of them meanwhile, they are found, hit and drawn where a
// fresh layout puts them; a row that leaves by its transition fades out where it was.
struct Shifting : ObservableObject {
    Published<double> header{*this, 10};
    Published<std::vector<int>> rows{*this, std::vector<int>{0, 1, 2, 3, 4, 5}};
    Published<int> marked{*this, -1};
};

struct ShiftingList : ViewModifiers<ShiftingList> {
    ObservedObject<Shifting> model;
    std::shared_ptr<std::vector<int>> taps;
    View body() const {
        auto m = model.get();
        auto tapped = taps;
        return VStack({.alignment = HorizontalAlignment::leading, .spacing = 2}, {
            box("header").frame(100, m->header.get()),
            VStack({.alignment = HorizontalAlignment::leading, .spacing = 2}, {
                ForEach(m->rows.get(), [m, tapped](int i) {
                    const std::string n = std::to_string(i);
                    return View(HStack({
                                    box("badge" + n).frame(10, 10).padding(2).background(Color::red),
                                    Text::verbatim(m->marked.get() == i ? "row " + n + " marked, and longer" : "row " + n)
                                        .accessibilityIdentifier("text" + n),
                                })
                                    .contentShape(Rectangle())
                                    .onTapGesture([tapped, i] { tapped->push_back(i); })
                                    .transition(AnyTransition::opacity)
                                    .accessibilityIdentifier("row" + n));
                }),
            })
                // The same proposal whatever the header's height: below it, the list only moves.
                .frame(200, 150, Alignment::topLeading)
                .accessibilityIdentifier("list"),
        });
    }
};

TEST(LayoutMoves, RowsMovedUnseenAreFoundHitAndDrawnWhereAFreshLayoutPutsThem) {
    const Size size{300, 400};
    auto model = std::make_shared<Shifting>();
    auto taps = std::make_shared<std::vector<int>>();
    ViewHarness moved(ShiftingList{.model = model, .taps = taps}, size);
    moved.host().displayList();

    const auto check = [&](const std::string& when, bool draw) {
        SCOPED_TRACE(when);
        auto same = std::make_shared<Shifting>();
        same->header = model->header.get();
        same->rows = model->rows.get();
        same->marked = model->marked.get();
        ViewHarness fresh(ShiftingList{.model = same, .taps = std::make_shared<std::vector<int>>()}, size);
        std::vector<std::string> ids{"header", "list"};
        for (int i : model->rows.get())
            for (const char* kind : {"row", "badge", "text"}) ids.push_back(kind + std::to_string(i));
        for (const auto& id : ids) EXPECT_EQ(moved.findIdentifier(id).frame(), fresh.findIdentifier(id).frame()) << id;
        for (int i : model->rows.get()) {
            taps->clear();
            moved.findIdentifier("row" + std::to_string(i)).tap();
            EXPECT_EQ(*taps, std::vector<int>{i}) << "tap on row " << i;
        }
        if (!draw) return;
        const auto drawn = moved.host().displayList(), expected = fresh.host().displayList();
        ASSERT_EQ(drawn.items.size(), expected.items.size());
        for (std::size_t k = 0; k < drawn.items.size(); ++k) {
            EXPECT_EQ(drawn.items[k].op, expected.items[k].op) << k;
            EXPECT_EQ(drawn.items[k].rect, expected.items[k].rect) << k;
        }
    };

    // Each step moves rows again before anything is drawn.
    model->header = 40;  // the whole list moves down
    moved.render();
    check("list moved down", false);
    model->rows = std::vector<int>{1, 2, 3, 4, 5};  // the rows move up within it
    moved.render();
    check("rows moved up", false);
    model->header = 25;  // and the list up again, over the rows' own moves
    moved.render();
    check("list moved up", false);
    model->marked = 3;  // one of them laid out again where it now is
    moved.render();
    check("a moved row changed", true);

    model->header = 60;
    moved.render();
    // The last row, so that no other row takes its place.
    const Rect leaving = moved.findIdentifier("badge5").frame();
    withAnimation(Animation::linear(1), [&] { model->rows = std::vector<int>{1, 2, 3, 4}; });
    moved.render();
    ASSERT_EQ(moved.graph().departing().size(), 1u);
    const auto drawn = moved.host().displayList();
    EXPECT_TRUE(std::any_of(drawn.items.begin(), drawn.items.end(), [&](const paint::DisplayItem& item) {
        return item.op == paint::DisplayItem::Op::fill && item.rect == leaving;
    })) << "the leaving row's badge is not drawn where it was";
}

// What a node keeps of its proposals is compared as the proposals are: a dimension left open
// only to an open one, zero to minus zero, a NaN to nothing (not even itself).
TEST(LayoutCache, KeptProposalsCompareAsTheProposalsDo) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ProposedSize> proposals = {
        {}, {0.0, std::nullopt}, {-0.0, std::nullopt}, {std::nullopt, 0.0}, {10.0, 20.0}, {20.0, 10.0},
        {infinity, infinity}, {-infinity, std::nullopt}, {nan, std::nullopt}, {std::nullopt, -nan}, {10.0, nan},
        {std::numeric_limits<double>::denorm_min(), std::nullopt}, {std::numeric_limits<double>::max(), 1e-300},
    };
    for (const auto& a : proposals) {
        const graph::PackedProposal packed(a);
        const ProposedSize back = packed.unpacked();
        for (const auto& [original, restored] : {std::pair{a.width, back.width}, std::pair{a.height, back.height}}) {
            ASSERT_EQ(original.has_value(), restored.has_value());
            if (!original) continue;
            if (std::isnan(*original)) {
                EXPECT_TRUE(std::isnan(*restored));
            } else {
                EXPECT_EQ(*original, *restored);
                EXPECT_EQ(std::signbit(*original), std::signbit(*restored));
            }
        }
        for (const auto& b : proposals)
            EXPECT_EQ(packed == graph::PackedProposal(b), a == b)
                << a.width.value_or(-1) << "x" << a.height.value_or(-1) << " against " << b.width.value_or(-1) << "x"
                << b.height.value_or(-1);
    }
}

TEST(LayoutCache, ANodeSizedAgainForTheSameProposalIsNotComputedAgain) {
    ViewHarness inspector(VStack({box("a").frame({.maxWidth = infinity}), Text::verbatim("text")}), {200, 100});
    auto& layout = inspector.host().layout();
    graph::Node& node = inspector.findIdentifier("a").node();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ProposedSize proposal;
        bool kept;  // sized again without computing (a NaN is equal to nothing, and computed again)
    };
    for (const Case& c : {Case{{}, true}, Case{{std::nullopt, 30.0}, true}, Case{{40.0, std::nullopt}, true},
                          Case{{0.0, 0.0}, true}, Case{{nan, 10.0}, false}}) {
        const Size first = layout.sizeThatFits(node, c.proposal);
        const std::size_t computed = layout.computeCount(), hits = layout.cacheHitCount();
        const Size again = layout.sizeThatFits(node, c.proposal);
        if (c.kept) {
            EXPECT_EQ(layout.computeCount(), computed) << c.proposal.width.value_or(-1);
            EXPECT_EQ(layout.cacheHitCount() - hits, 1u) << c.proposal.width.value_or(-1);
            EXPECT_EQ(first, again);
        } else {
            EXPECT_GT(layout.computeCount(), computed);
        }
    }
    // An open width is not a width of zero, nor the other way round.
    const Size open = layout.sizeThatFits(node, {std::nullopt, 10.0});
    const Size zero = layout.sizeThatFits(node, {0.0, 10.0});
    EXPECT_EQ(open, layout.sizeThatFits(node, {std::nullopt, 10.0}));
    EXPECT_EQ(zero, layout.sizeThatFits(node, {0.0, 10.0}));
    EXPECT_NE(open.width, zero.width);
}

TEST(TextLayout, TheSameStringInOtherFontsOrOptionsMeasuresApart) {
    // Measured texts are shared by what they are made of: a font, a weight, a width or a line
    // limit that differs must not find another's measurement.
    const std::string same = "Same words, measured again and again";
    ViewHarness inspector(VStack({.alignment = HorizontalAlignment::leading}, {
                              Text::verbatim(same).accessibilityIdentifier("body"),
                              Text::verbatim(same).font(Font::title).accessibilityIdentifier("title"),
                              Text::verbatim(same).bold().accessibilityIdentifier("bold"),
                              Text::verbatim(same).frame(120).accessibilityIdentifier("wrapped"),
                              Text::verbatim(same).lineLimit(1).frame(120).accessibilityIdentifier("one"),
                          }),
                          {400, 400});
    const Rect body = inspector.findIdentifier("body").frame();
    EXPECT_GT(inspector.findIdentifier("title").frame().height(), body.height());
    EXPECT_GT(inspector.findIdentifier("bold").frame().width(), body.width());
    EXPECT_GT(inspector.findIdentifier("wrapped").frame().height(), inspector.findIdentifier("one").frame().height());
}

// Widths pango's int units cannot hold (an infinite probe, a huge frame) measure as no width:
// one line, nothing cut, even with a line limit.
TEST(TextLayout, WidthsBeyondPangosUnitsMeasureAsNoWidth) {
    layout::TextRequest r;
    r.runs.push_back(layout::ResolvedRun{"The quick brown fox jumps over the lazy dog", Font::system(13)});
    for (const std::optional<int> limit : {std::optional<int>(), std::optional<int>(1)}) {
        r.lineLimit = limit;
        auto& measurer = layout::TextMeasurer::forThread();
        const auto none = measurer.measure(r, std::nullopt, std::nullopt);
        for (const double width : {infinity, 1e12, 3e6, 1e6, 5000.0}) {
            SCOPED_TRACE(testing::Message() << "width " << width << (limit ? ", one line" : ""));
            const auto measured = measurer.measure(r, width, std::nullopt);
            EXPECT_EQ(measured->size, none->size);
            EXPECT_EQ(measured->lines, 1);
            EXPECT_FALSE(measured->truncated);
        }
    }
}

TEST(TextLayout, WrapsAtWordsAndReportsTheWidestLine) {
    const std::string sentence = "The quick brown fox jumps over the lazy dog";
    ViewHarness inspector(Text::verbatim(sentence).frame(120), {300, 300});
    const auto text = inspector.findText(sentence);
    EXPECT_GT(text.lineCount(), 1);
    EXPECT_LE(text.frame().width(), 120.0);
    EXPECT_FALSE(text.isTruncated());
    // Inter at 13 points: lines of about 15.7 points.
    EXPECT_NEAR(text.frame().height() / text.lineCount(), 15.75, 0.5);
}

TEST(TextLayout, OneLineTruncatesWithAnEllipsis) {
    const std::string sentence = "The quick brown fox jumps over the lazy dog";
    ViewHarness inspector(Text::verbatim(sentence).lineLimit(1).frame(100), {300, 300});
    const auto text = inspector.findText(sentence);
    EXPECT_EQ(text.lineCount(), 1);
    EXPECT_TRUE(text.isTruncated());
    EXPECT_LE(text.frame().width(), 100.0);
}

TEST(TextLayout, UnconstrainedTextIsOneLine) {
    ViewHarness inspector(Text::verbatim("Hello world").fixedSize(), {300, 300});
    const auto text = inspector.findText("Hello world");
    EXPECT_EQ(text.lineCount(), 1);
    EXPECT_GT(text.frame().width(), 60.0);
    EXPECT_LT(text.frame().width(), 80.0);
    EXPECT_DOUBLE_EQ(text.frame().height(), 16.0);  // 15.73 rounded up to the pixel grid
}

TEST(TextLayout, TextInAnHStackWrapsWhenTheOtherChildIsFixed) {
    const std::string sentence = "A fairly long label that needs room";
    ViewHarness inspector(HStack({Text::verbatim(sentence), View(Color::red).frame(100, 20)}), {200, 200});
    const auto text = inspector.findText(sentence);
    EXPECT_LE(text.frame().width(), 92.0);
    EXPECT_GT(text.lineCount(), 1);
}

TEST(TextLayout, FixedSizeVerticallyTakesTheFullWrappedHeight) {
    const std::string sentence = "A sentence long enough to need three or four lines in a narrow column";
    ViewHarness inspector(Text::verbatim(sentence).fixedSize(false, true).frame(100, 20), {300, 300});
    const auto text = inspector.findText(sentence);
    EXPECT_GT(text.lineCount(), 2);
    EXPECT_GT(text.frame().height(), 40.0);  // overflows its 20-point frame rather than truncating
    EXPECT_FALSE(text.isTruncated());

    // Without it, the proposed height caps the lines and the last one ends in an ellipsis.
    ViewHarness capped(Text::verbatim(sentence).frame(100, 20), {300, 300});
    EXPECT_EQ(capped.findText(sentence).lineCount(), 1);
    EXPECT_TRUE(capped.findText(sentence).isTruncated());
}

TEST(TextLayout, TruncationModesAndMinimumScaleFactor) {
    const std::string name = "a-very-long-device-name.example.com";
    for (TruncationMode mode : {TruncationMode::head, TruncationMode::middle, TruncationMode::tail}) {
        ViewHarness inspector(Text::verbatim(name).lineLimit(1).truncationMode(mode).frame(120), {300, 50});
        EXPECT_TRUE(inspector.findText(name).isTruncated());
        EXPECT_LE(inspector.findText(name).frame().width(), 120.0);
    }
    // Shrinking fits the text in before any truncation happens.
    ViewHarness scaled(Text::verbatim(name).lineLimit(1).minimumScaleFactor(0.5).frame(170), {300, 50});
    EXPECT_FALSE(scaled.findText(name).isTruncated());
}

TEST(TextLayout, VStackGapsAroundTextFollowTheFontMetrics) {
    // Non-text above text: D − ascender ≈ 5.1; text above non-text ≈ 8.3 (§1.3).
    ViewHarness inspector(VStack({box("top").frame(10, 10), Text::verbatim("Middle"), box("bottom").frame(10, 10)}),
                            {200, 200});
    const Rect top = inspector.findIdentifier("top").frame();
    const Rect text = inspector.findText("Middle").frame();
    const Rect bottom = inspector.findIdentifier("bottom").frame();
    EXPECT_NEAR(text.minY() - top.maxY(), 5.14, 0.05);
    EXPECT_NEAR(bottom.minY() - text.maxY(), 8.29, 0.05);
}

TEST(TextLayout, TextStylesHaveTheirSizesAndWeights) {
    ViewHarness inspector(VStack({Text::verbatim("h").font(Font::headline), Text::verbatim("s").font(Font::subheadline),
                                    Text::verbatim("b")}),
                            {200, 200});
    EXPECT_EQ(inspector.findText("h").font().size(), 13);
    EXPECT_EQ(inspector.findText("h").font().resolvedWeight(), FontWeight::bold);
    EXPECT_EQ(inspector.findText("s").font().size(), 11);
    EXPECT_EQ(inspector.findText("b").font(), Font::body);
}

}  // namespace
}  // namespace platform::ui
