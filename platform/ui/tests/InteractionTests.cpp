/*
 * Drives small views through a ViewHarness as a window would: pointer moves, clicks, keys,
 * scrolling and time go in, and frames, texts, popovers, cursor and tooltip are read back. The
 * fixture views keep their values in State or in a shared ObservableObject. An action changes such
 * a value, the tree is brought up to date from it, and the next lookup sees the result. Where a
 * test changes a model or calls the host directly, it renders or updates by hand, so the order of
 * change, update and event matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/inspect/ViewHarness.h"
#include "platform/ui/observable/Published.h"

namespace platform::ui {
namespace {

// A modifier with state of its own, as design packages write them: a tint while hovered.
struct HoverHighlight {
    State<bool> isHovering{false};
    bool enabled = true;
    // The callback captures this and writes isHovering from a const method, so the modifier must
    // outlive the views it built, and State has to accept assignment through a const object.
    View body(const View& content) const {
        // The tint lies on top of the content. Without allowsHitTesting(false) it could take the
        // pointer itself, and the onHover below it would miss the move.
        return content.onHover([this](bool inside) { isHovering = inside; })
            .overlay(RoundedRectangle(6, RoundedCornerStyle::continuous)
                         .fill(Color::primary.opacity(enabled && isHovering.get() ? 0.06 : 0))
                         .allowsHitTesting(false)
                         .accessibilityIdentifier("tint"));
    }
};

TEST(Interaction, HoverReachesTheContentThroughAnOverlayThatTakesNoHits) {
    ViewHarness inspector(View(Color::blue).frame(100, 40).modifier(HoverHighlight{}), {200, 100});
    auto tintAlpha = [&] { return inspector.findIdentifier("tint").find(byType("RoundedRectangle")).color().alpha; };
    EXPECT_EQ(tintAlpha(), 0);
    inspector.moveMouse(Point{100, 50});
    // The expected alpha is a product: opacity() scales the alpha the colour already has, 0.847 *
    // 0.06 = 0.05082, and does not replace it with 0.06.
    EXPECT_NEAR(tintAlpha(), 0.847 * 0.06, 1e-6);
    inspector.moveMouse(Point{5, 5});  // outside the 100 × 40 frame
    EXPECT_EQ(tintAlpha(), 0);
}

struct RowsShown : ObservableObject {
    Published<bool> first{*this, true};
};

// Rows that log their hovers; the first can be taken away.
struct HoverRows : ViewModifiers<HoverRows> {
    // Shared with the test, so copies of the view and of its callbacks append to the one vector
    // the test reads.
    std::shared_ptr<std::vector<std::string>> log;
    ObservedObject<RowsShown> shown;
    View body() const {
        // The row builder copies log, and each hover callback copies log and name again, because
        // the callbacks run long after body() and its locals are gone.
        auto row = [log = log](const std::string& name) {
            return View(Color::blue)
                .frame(100, 40)
                .onHover([log, name](bool inside) { log->push_back(name + (inside ? " in" : " out")); })
                .accessibilityIdentifier(name)
                .id(name);
        };
        std::vector<View> rows;
        // When the first row is left out, "second" moves from index 1 to index 0. The id made from
        // its name keeps its identity apart from that position.
        if (shown->first.get()) rows.push_back(row("first"));
        rows.push_back(row("second"));
        return VStack({.spacing = 0}, std::move(rows));
    }
};

TEST(Interaction, HoverLeavesOneViewBeforeEnteringTheNextAndForgetsViewsThatWent) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto shown = std::make_shared<RowsShown>();
    ViewHarness inspector(HoverRows{.log = log, .shown = shown}, {200, 200});
    const Rect first = inspector.findIdentifier("first").frame();
    const Rect second = inspector.findIdentifier("second").frame();
    inspector.moveMouse(Point{second.midX(), second.midY()});
    inspector.moveMouse(Point{first.midX(), first.midY()});
    // Going straight from one row to the next must report the leave before the enter; a log with
    // "first in" ahead of "second out" fails.
    EXPECT_EQ(*log, (std::vector<std::string>{"second in", "second out", "first in"}));

    // The hovered row goes: it is told nothing more, and the one that takes its place is entered.
    log->clear();
    // Changed from outside the view, through the model both sides hold. The render() that follows
    // takes the row out of the tree before the pointer moves again.
    shown->first = false;
    inspector.render();
    // Two rows of 40 centred in 200 cover y 60 to 140, so first.midY() is 80. The row left alone
    // covers 80 to 120, and the extra point puts the pointer at 81, inside it and not on its edge.
    inspector.moveMouse(Point{first.midX(), first.midY() + 1});
    EXPECT_EQ(*log, (std::vector<std::string>{"second in"}));
}

struct Form : ViewModifiers<Form> {
    State<std::string> text{std::string()};
    State<int> submitted{0};
    View body() const {
        // The field edits text through a binding and the first label reads the same State, so
        // typed characters show up after "value:". Submitting adds one to the count in the second
        // label.
        return VStack({
            TextField("Search", text.binding(), [this] { submitted = submitted.get() + 1; })
                .textFieldStyle(TextFieldStyle::roundedBorder)
                .frame(200)
                .accessibilityIdentifier("field"),
            Text::verbatim("value:" + text.get()),
            Text::verbatim("submitted:" + std::to_string(submitted.get())),
        });
    }
};

TEST(Interaction, TypingEditsTheBoundTextWithCaretSelectionAndClipboard) {
    ViewHarness inspector(Form{}, {300, 200});
    const auto field = inspector.findType("TextField");
    EXPECT_EQ(field.frame().height(), 22);
    inspector.moveMouse(Point{field.frame().midX(), field.frame().midY()});
    EXPECT_EQ(inspector.host().cursor(), CursorShape::iBeam);

    field.typeText("héllo");
    EXPECT_NO_THROW(inspector.findText("value:héllo"));
    // BackSpace takes the "o" and leaves "héll" with the caret at the end. Two steps left put it
    // between "hé" and "ll", where the X goes in: "héXll".
    inspector.pressKey({"BackSpace"});
    inspector.pressKey({"Left"});
    inspector.pressKey({"Left"});
    inspector.host().commitText("X");
    // commitText() was called on the host directly, so the test renders by hand before it looks
    // for the new label.
    inspector.render();
    EXPECT_NO_THROW(inspector.findText("value:héXll"));

    inspector.pressKey({"a", false, true});  // select all
    inspector.pressKey({"c", false, true});
    EXPECT_EQ(inspector.clipboard, "héXll");
    // Copying must leave both text and selection as they were, since this cut relies on the
    // selection made two keys earlier to empty the field.
    inspector.pressKey({"x", false, true});
    EXPECT_NO_THROW(inspector.findText("value:"));
    // The field holds a single line, so the line break is dropped on paste and the two words join
    // up.
    inspector.clipboard = "pasted\ntext";
    inspector.pressKey({"v", false, true});
    EXPECT_NO_THROW(inspector.findText("value:pastedtext"));

    const auto caret = inspector.host().caretRect();
    ASSERT_TRUE(caret);
    const Rect fieldFrame = inspector.findType("TextField").frame();
    EXPECT_GT(caret->minX(), fieldFrame.minX() + 30);  // after "pastedtext"
    EXPECT_LT(caret->maxX(), fieldFrame.maxX());

    inspector.pressKey({"Return"});
    EXPECT_NO_THROW(inspector.findText("submitted:1"));
    // pressKey() returns whether the key was used. Escape is used here to give up focus, which
    // also takes the caret away, and the next key finds no field to go to.
    EXPECT_TRUE(inspector.pressKey({"Escape"}));
    EXPECT_EQ(inspector.host().focusedField(), nullptr);
    EXPECT_FALSE(inspector.host().caretRect());
    EXPECT_FALSE(inspector.pressKey({"z"}));  // no focus: the key is not used
}

struct WithPopover : ViewModifiers<WithPopover> {
    // Set by the button and handed to the popover as a binding, so that closing can write false
    // back and a later tap can open it again.
    State<bool> shown{false};
    View body() const {
        return VStack({
            Button([this] { shown = true; }, Image::systemName("info.circle"))
                .buttonStyle(ButtonStyle::borderless)
                .popover(shown.binding(), Edge::bottom,
                         [] {
                             return View(VStack({Text::verbatim("Inside the popover"),
                                                 Link("Learn more", *foundation::URL::fromString("https://example.com/learn"))})
                                             .padding(12));
                         }),
            Spacer(),
        });
    }
};

TEST(Interaction, PopoverOpensBelowItsAnchorAndClosesOnOutsideClickOrEscape) {
    ViewHarness inspector(WithPopover{}, {300, 300});
    EXPECT_FALSE(inspector.findOptional(byText("Inside the popover")));
    const Rect anchor = inspector.findType("Button").frame();
    inspector.findType("Button").tap();
    // ASSERT rather than EXPECT, because the next line indexes the first popover and must not run
    // on an empty list.
    ASSERT_EQ(inspector.host().popovers().size(), 1u);
    const Rect bubble = inspector.host().popovers()[0].bubble;
    EXPECT_NEAR(bubble.minY(), anchor.maxY() + 13, 0.01);  // the arrow's height below the anchor
    EXPECT_NEAR(bubble.midX(), anchor.midX(), 0.01);
    inspector.writePNG(std::string(::testing::TempDir()) + "/popover.png");

    // The popover's content takes clicks; the link opens (recorded by the inspector).
    const auto link = inspector.findType("Link");
    inspector.moveMouse(Point{link.frame().midX(), link.frame().midY()});
    EXPECT_EQ(inspector.host().cursor(), CursorShape::pointingHand);
    link.tap();
    EXPECT_EQ(inspector.openedURLs(), std::vector<std::string>{"https://example.com/learn"});

    // A point near the window's corner, outside both bubble and button, so the click can do
    // nothing but dismiss.
    inspector.click(Point{290, 290});
    EXPECT_TRUE(inspector.host().popovers().empty());
    // Opening it a second time shows that the outside click left the view in a state where the
    // button still works, and sets up the Escape case.
    inspector.findType("Button").tap();
    ASSERT_EQ(inspector.host().popovers().size(), 1u);
    EXPECT_TRUE(inspector.pressKey({"Escape"}));
    EXPECT_TRUE(inspector.host().popovers().empty());
}

// A 20 × 20 anchor at a place of a 300 × 300 window, its popover open, with content of a size.
// Limited to the `allowed` sides when there are any.
View placedPopover(Point at, Size content, std::optional<Edge> preferred, Edges allowed = Edges::none) {
    const View anchor = View(Color::red).frame(20, 20);
    // Reads true every time and ignores writes, so the popover is open from the first render and a
    // dismissal cannot change it.
    const Binding<bool> shown([] { return true; }, [](bool) {});
    auto bubble = [content] { return View(Color::blue).frame(content.width, content.height); };
    // Edges::none selects the overload with a preferred side, which may give way to another; any
    // other value selects the one that limits the sides. The padding then pushes the anchor to
    // `at` from the top leading corner of a frame that fills the window.
    return (allowed == Edges::none ? anchor.popover(shown, preferred, bubble) : anchor.popover(shown, allowed, bubble))
        .padding(EdgeInsets{.top = at.y, .leading = at.x})
        .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});
}

// The bubble sits on that side of its anchor, one arrow's length away.
void expectOnSide(const Rect& bubble, const Rect& anchor, Edge side) {
    switch (side) {
    // y grows downwards, so a bubble above ends at a smaller y than the anchor starts. With the
    // anchor at y 200 and content 60 high it covers 127 to 187.
    case Edge::top: EXPECT_NEAR(bubble.maxY(), anchor.minY() - 13, 0.01); break;
    case Edge::bottom: EXPECT_NEAR(bubble.minY(), anchor.maxY() + 13, 0.01); break;
    case Edge::leading: EXPECT_NEAR(bubble.maxX(), anchor.minX() - 13, 0.01); break;
    case Edge::trailing: EXPECT_NEAR(bubble.minX(), anchor.maxX() + 13, 0.01); break;
    }
}

TEST(Interaction, APopoverOpensOnItsPreferredSideWhereItFitsElseOnTheOtherOrTheRoomier) {
    struct Case {
        const char* name;
        Point anchor;
        Size content;
        std::optional<Edge> preferred;
        Edge side;  // of the anchor the bubble opens on
    };
    // A side fits when it has room for the content and the 13 of the arrow. In "neither fits, more
    // room below" 213 is needed, with 100 above and 180 below, so below wins over the preferred
    // top. With the anchor at y 140 there is 140 either way, and the tie goes to the preference.
    const Case cases[] = {
        {"fits above", {140, 200}, {100, 60}, Edge::top, Edge::top},
        {"fits below", {140, 100}, {100, 60}, Edge::bottom, Edge::bottom},
        {"no room above: below", {140, 20}, {100, 60}, Edge::top, Edge::bottom},
        {"no room below: above", {140, 260}, {100, 60}, Edge::bottom, Edge::top},
        {"no room before: after", {10, 140}, {100, 60}, Edge::leading, Edge::trailing},
        {"no room after: before", {270, 140}, {100, 60}, Edge::trailing, Edge::leading},
        {"neither fits, more room below", {140, 100}, {100, 200}, Edge::top, Edge::bottom},
        {"neither fits, more room above", {140, 180}, {100, 200}, Edge::bottom, Edge::top},
        {"neither fits, as much room either way", {140, 140}, {100, 200}, Edge::top, Edge::top},
        {"no preference: below", {140, 100}, {100, 60}, std::nullopt, Edge::bottom},
        {"no preference, no room below: above", {140, 260}, {100, 60}, std::nullopt, Edge::top},
        {"near the right end, kept inside", {270, 140}, {200, 60}, Edge::top, Edge::top},
        {"near the left end, kept inside", {5, 140}, {200, 60}, Edge::bottom, Edge::bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewHarness inspector(placedPopover(c.anchor, c.content, c.preferred), {300, 300});
        ASSERT_EQ(inspector.host().popovers().size(), 1u);
        const auto& popover = inspector.host().popovers()[0];
        const Rect anchor = popover.anchor->frame;
        ASSERT_EQ(anchor, (Rect{c.anchor, {20, 20}}));
        const Rect bubble = popover.bubble;
        // The bubble keeps its full size even where it does not fit: 200 high below an anchor
        // ending at y 120, it runs from 133 to 333 in a window of 300.
        EXPECT_EQ(bubble.size, c.content);
        expectOnSide(bubble, anchor, c.side);
        // The arrow is on the bubble's edge that faces the anchor, and points at its middle
        // where the bubble reaches it.
        const bool vertical = c.side == Edge::top || c.side == Edge::bottom;
        // The arrow belongs to the bubble, so its edge is the opposite of the side the bubble
        // opened on.
        const Edge facing = c.side == Edge::top       ? Edge::bottom
                            : c.side == Edge::bottom  ? Edge::top
                            : c.side == Edge::leading ? Edge::trailing
                                                      : Edge::leading;
        EXPECT_EQ(popover.arrowEdge, facing);
        if (vertical) {
            // Only the axis along the anchor's edge is held 4 inside the window; across it, the
            // distance to the anchor has priority.
            EXPECT_GE(bubble.minX(), 4);
            EXPECT_LE(bubble.maxX(), 296);
            // The arrow stays 16 away from the bubble's ends. For the anchor at x 5 the middle is
            // 15, but a bubble from 4 to 204 lets the arrow go no lower than 20.
            EXPECT_NEAR(popover.arrowAt, std::clamp(anchor.midX(), bubble.minX() + 16, bubble.maxX() - 16), 0.01);
        } else {
            EXPECT_GE(bubble.minY(), 4);
            EXPECT_LE(bubble.maxY(), 296);
        }
        // The content is laid out where the bubble is, and drawn there.
        EXPECT_EQ(inspector.find(byType("Color")).frame(), anchor);
        // Two Color views are in the tree: the red anchor is found first, and the blue popover
        // content comes last.
        EXPECT_EQ(inspector.findAll(byType("Color")).back().frame(), bubble);
    }
}

TEST(Interaction, APopoverLimitedToSomeSidesOpensOnlyThere) {
    struct Case {
        const char* name;
        Point anchor;
        Size content;
        Edges allowed;
        Edge side;
    };
    // A limit outranks the fit. In "still below" the anchor ends at y 280, so the bubble covers
    // 293 to 353 and leaves the window. With both horizontal sides allowed, 10 before the anchor
    // loses to 270 after it.
    const Case cases[] = {
        {"below only, room below", {140, 100}, {100, 60}, Edges::bottom, Edge::bottom},
        {"below only, no room below: still below", {140, 260}, {100, 60}, Edges::bottom, Edge::bottom},
        {"above only, no room above: still above", {140, 20}, {100, 60}, Edges::top, Edge::top},
        {"above or below, room below only", {140, 20}, {100, 60}, Edges::vertical, Edge::bottom},
        {"above or below, room above only", {140, 260}, {100, 60}, Edges::vertical, Edge::top},
        {"either side, neither fits: the roomier", {10, 140}, {290, 60}, Edges::horizontal, Edge::trailing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preferred side plays no part here: with `allowed` set, placedPopover() takes the
        // other overload.
        ViewHarness inspector(placedPopover(c.anchor, c.content, std::nullopt, c.allowed), {300, 300});
        ASSERT_EQ(inspector.host().popovers().size(), 1u);
        const auto& popover = inspector.host().popovers()[0];
        const Rect anchor = popover.anchor->frame;
        const Rect bubble = popover.bubble;
        expectOnSide(bubble, anchor, c.side);
    }
}

TEST(Interaction, HelpTextShowsAfterTheHoverDelay) {
    ViewHarness inspector(View(Color::red).frame(40, 40).help("A red square"), {100, 100});
    inspector.moveMouse(Point{50, 50});
    inspector.advance(0.5);
    EXPECT_FALSE(inspector.host().tooltip());
    // Now 1.1 seconds after the move. Together the two checks place the delay between 0.5 and 1.1
    // without fixing its exact length.
    inspector.advance(0.6);
    ASSERT_TRUE(inspector.host().tooltip());
    EXPECT_EQ(*inspector.host().tooltip(), "A red square");
    // No advance() follows: leaving the view has to hide the tooltip at once.
    inspector.moveMouse(Point{2, 2});
    EXPECT_FALSE(inspector.host().tooltip());
}

struct Tappable : ViewModifiers<Tappable> {
    State<int> taps{0};
    bool disabled = false;
    View body() const {
        // The row adds 1 and the button adds 10, so the total tells which of them was hit.
        return VStack({
            Text::verbatim("taps " + std::to_string(taps.get())),
            HStack({Text::verbatim("left"), Spacer(), Text::verbatim("right")})
                .frame(200)
                .contentShape(Rectangle())
                .onTapGesture([this] { taps = taps.get() + 1; })
                .accessibilityIdentifier("row"),
            Button("Count", [this] { taps = taps.get() + 10; }).disabled(disabled),
        });
    }
};

TEST(Interaction, TapsHitTheContentShapeAndDisabledButtonsDoNothing) {
    ViewHarness inspector(Tappable{}, {300, 200});
    const Rect row = inspector.findIdentifier("row").frame();
    inspector.click(Point{row.midX(), row.midY()});  // between the texts: the content shape
    EXPECT_NO_THROW(inspector.findText("taps 1"));
    inspector.findType("Button").tap();
    EXPECT_NO_THROW(inspector.findText("taps 11"));

    // The new root has the same type, so the count is expected to live on. "taps 11" therefore
    // checks two things: 0 would mean the state was lost, and 21 that the disabled button still
    // acted.
    inspector.host().setRoot(Tappable{.disabled = true});
    inspector.render();
    inspector.findType("Button").tap();
    EXPECT_NO_THROW(inspector.findText("taps 11"));
}

TEST(Interaction, ScrollingMovesTheContentWithinItsBounds) {
    std::vector<int> rows;
    for (int i = 0; i < 50; ++i) rows.push_back(i);
    ViewHarness inspector(ScrollView(VStack({.spacing = 0}, {ForEach(rows, [](int i) {
                                return View(Text::verbatim("row " + std::to_string(i)).frame(100, 20));
                            })})),
                            {200, 100});
    // Each text sits 2 inside its 20 high row, which accounts for the 2 here and for the 100 - 2
    // at the far end.
    EXPECT_DOUBLE_EQ(inspector.findText("row 0").frame().minY(), 2);
    inspector.findType("ScrollView").scroll(45);
    EXPECT_DOUBLE_EQ(inspector.findText("row 0").frame().minY(), -43);
    // 50 rows of 20 make 1000, and the view shows 100, so the offset stops at 900. The last row
    // then covers 80 to 100.
    inspector.findType("ScrollView").scroll(10000);
    EXPECT_DOUBLE_EQ(inspector.findText("row 49").frame().maxY(), 100 - 2);
    inspector.findType("ScrollView").scroll(-20000);
    EXPECT_DOUBLE_EQ(inspector.findText("row 0").frame().minY(), 2);
}

struct Switcher : ViewModifiers<Switcher> {
    State<bool> first{true};
    View body() const {
        // Each branch has an opacity transition, and the button flips `first` inside
        // withAnimation(), which gives the transition an animation to run with. A plain assignment
        // would switch without the fade.
        return VStack({
            If(first.get(), [] { return View(Text::verbatim("one").transition(AnyTransition::opacity)); },
               [] { return View(Text::verbatim("two").transition(AnyTransition::opacity)); }),
            Button([this] { withAnimation(Animation::easeInOut(0.25), [&] { first = !first.get(); }); },
                   Text::verbatim("switch")),
        });
    }
};

TEST(Interaction, AnAnimatedSwitchCrossFadesAndThenLetsTheOldViewGo) {
    ViewHarness inspector(Switcher{}, {200, 100});
    inspector.findText("switch").tap();
    EXPECT_NO_THROW(inspector.findText("two"));
    // The new text is in the tree straight away, while the old one is kept aside in departing()
    // until its fade is over.
    EXPECT_EQ(inspector.graph().departing().size(), 1u);  // "one" fading out
    EXPECT_TRUE(inspector.host().displayList().animating);
    inspector.advance(0.3);
    // The result is dropped on purpose: the call stands for drawing a frame after the 0.25 second
    // fade has run out, before departing() is read again.
    inspector.host().displayList();
    EXPECT_TRUE(inspector.graph().departing().empty());
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

struct PopoverModel : ObservableObject {
    Published<bool> shown{*this, true};
};

struct ModelPopover : ViewModifiers<ModelPopover> {
    ObservedObject<PopoverModel> model;
    View body() const {
        // Both halves of the binding capture m by value and not this, so they reach the model
        // without going through the ModelPopover value.
        auto m = model.get();
        return View(Color::blue)
            .frame(40, 20)
            .popover(Binding<bool>([m] { return m->shown.get(); }, [m](bool v) { m->shown = v; }), Edge::bottom,
                     [] { return View(Text::verbatim("content").padding(8)); });
    }
};

TEST(Interaction, EventsAfterAnUpdateTheWindowDidNotDrawSeeTheTreeAsItIs) {
    auto model = std::make_shared<PopoverModel>();
    ViewHarness inspector(ModelPopover{.model = model}, {200, 200});
    ASSERT_EQ(inspector.host().popovers().size(), 1u);
    // Copied while the popover is still open, because the events below aim at the place it used to
    // cover.
    const Rect bubble = inspector.host().popovers()[0].bubble;
    model->shown = false;
    inspector.graph().update();  // the scheduled turn, with no frame drawn since
    // These go to the host itself, with no render() in between. It has to notice that the popover
    // is gone from the updated tree, and not act on what it placed for the last frame.
    inspector.host().pointerMove({bubble.midX(), bubble.midY()});
    inspector.host().pointerDown({bubble.midX(), bubble.midY()});
    inspector.host().pointerUp({bubble.midX(), bubble.midY()});
    EXPECT_TRUE(inspector.host().popovers().empty());
}

}  // namespace
}  // namespace platform::ui
