/*
 * These tests mount small views in a ViewHarness, change them, and check what the view graph
 * evaluates, lays out, animates and frees. Changes come from taps, writes to observed models, a
 * replaced root or the harness's clock. After writing to a model a test renders before it looks,
 * while after a tap it can look straight away. View structs are plain values that get rebuilt, so
 * whatever must be counted across rebuilds sits behind a pointer that the test shares with them.
 * Removal has two stages: a render takes a view out of what can be found, and its nodes and
 * handlers go after the frame is drawn or with a later update.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <concepts>
#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "platform/concurrency/Sleep.h"
#include "platform/ui/inspect/ViewHarness.h"
#include "platform/ui/tests/DrawnTexts.h"
#include "platform/ui/observable/Published.h"

namespace platform::ui {
namespace {

// A button that counts its own taps and prints the count after its name, so a test reads the state
// with findText: two taps on the counter named first show "first 2".
struct Counter : ViewModifiers<Counter> {
    std::string name;
    // The closure in body assigns this through a const pointer, so the assignment does not change
    // the struct itself. That is how the count can outlive a Counter value the parent replaces.
    State<int> count{0};
    View body() const {
        return Button([this] { count = count.get() + 1; }, Text::verbatim(name + " " + std::to_string(count.get())))
            .accessibilityIdentifier(name);
    }
};

// The parent of two counters. One button removes or restores the second, the other only makes this
// body run again.
struct Toggler : ViewModifiers<Toggler> {
    State<bool> showSecond{true};
    // Read by body through the button's label, so writing it runs body and builds new Counter
    // values while the set of children stays the same.
    State<int> generation{0};
    View body() const {
        return VStack({
            Counter{.name = "first"},
            If(showSecond.get(), [] { return View(Counter{.name = "second"}); }),
            Button([this] { showSecond = !showSecond.get(); }, Text::verbatim("toggle")),
            Button([this] { generation = generation.get() + 1; }, Text::verbatim("rerender " + std::to_string(generation.get()))),
        });
    }
};

// The two counters get different tap counts, 2 and 1, so state handed to the wrong one would show
// in the texts.
TEST(GraphState, StateLivesWithIdentityAndIsDroppedWithIt) {
    ViewHarness inspector(Toggler{}, {300, 300});
    inspector.findIdentifier("first").tap();
    inspector.findIdentifier("first").tap();
    inspector.findIdentifier("second").tap();
    EXPECT_NO_THROW(inspector.findText("first 2"));
    EXPECT_NO_THROW(inspector.findText("second 1"));

    // The parent re-renders (new Counter values): both counters keep their state.
    inspector.findText("rerender 0").tap();
    // The new label proves that the body did run again; without it the unchanged counts below
    // would prove nothing.
    EXPECT_NO_THROW(inspector.findText("rerender 1"));
    EXPECT_NO_THROW(inspector.findText("first 2"));
    EXPECT_NO_THROW(inspector.findText("second 1"));

    // The second counter's identity goes and comes back: it starts from its initial value.
    inspector.findText("toggle").tap();
    // The counter has to be gone in an update of its own. Two toggles with no look in between
    // would not show that its identity ended.
    EXPECT_FALSE(inspector.findOptional(byIdentifier("second")));
    inspector.findText("toggle").tap();
    EXPECT_NO_THROW(inspector.findText("second 0"));
    EXPECT_NO_THROW(inspector.findText("first 2"));
}

// Siblings given explicit ids, in a stack that drops its first one.
struct IdentifiedCounters : ViewModifiers<IdentifiedCounters> {
    // Decides whether the vector built in body has three children or two. With the first left out,
    // the second moves from index 0 plus one to index 0, so its id is the one thing that still
    // ties it to its state.
    State<bool> showFirst{true};
    View body() const {
        std::vector<View> children;
        if (showFirst.get()) children.push_back(View(Counter{.name = "first"}).id(std::string("first")));
        children.push_back(View(Counter{.name = "second"}).id(std::string("second")));
        // The button has an id too, as its index shifts along with the second counter's.
        children.push_back(Button([this] { showFirst = !showFirst.get(); }, Text::verbatim("drop")).id(std::string("drop")));
        return VStack(std::move(children));
    }
};

// The second counter is tapped once and the first twice. If state went by position, the second
// would show 2 after the drop instead of its own 1.
TEST(GraphState, ViewsWithAnIdKeepTheirStateWhenSiblingsBeforeThemGo) {
    ViewHarness inspector(IdentifiedCounters{}, {300, 300});
    inspector.findIdentifier("second").tap();
    inspector.findIdentifier("first").tap();
    inspector.findIdentifier("first").tap();
    inspector.findText("drop").tap();
    EXPECT_FALSE(inspector.findOptional(byIdentifier("first")));
    EXPECT_NO_THROW(inspector.findText("second 1"));
    // Back at its old place, the first is a new view.
    inspector.findText("drop").tap();
    EXPECT_NO_THROW(inspector.findText("first 0"));
    EXPECT_NO_THROW(inspector.findText("second 1"));
}

// The smallest observed object: one title that rows print. Tests rely on the initial value, for
// example when they look for "1:start".
struct Model : ObservableObject {
    Published<std::string> title{*this, std::string("start")};
};

// Prints its index and its model's title, as in "2:two". It has no equality operator, so the graph
// cannot compare it with the row it replaces.
struct Row : ViewModifiers<Row> {
    ObservedObject<Model> model;
    int index = 0;
    View body() const { return Text::verbatim(std::to_string(index) + ":" + model->title.get()); }
};

// One row for each model, identified by its index and not by the model. A list cut down to its
// first model therefore keeps row 0 and loses the others.
struct List : ViewModifiers<List> {
    std::vector<std::shared_ptr<Model>> models;
    View body() const {
        std::vector<int> indices;
        for (int i = 0; i < int(models.size()); ++i) indices.push_back(i);
        return VStack(std::vector<View>{ForEach(indices, [this](int i) { return View(Row{.model = models[i], .index = i}); })});
    }
};

// Compares the graph's count of body evaluations before and after a change, so the bodies run
// while mounting do not matter.
TEST(GraphObservation, OnlyTheRowsOfAChangedObjectAreEvaluatedOncePerTurn) {
    std::vector<std::shared_ptr<Model>> models;
    for (int i = 0; i < 5; ++i) models.push_back(std::make_shared<Model>());
    ViewHarness inspector(List{.models = models}, {300, 300});
    const std::size_t before = inspector.graph().bodyEvaluations();

    models[2]->title = "one";
    models[2]->title = "two";  // the same turn: one evaluation
    EXPECT_TRUE(inspector.graph().needsUpdate());
    inspector.render();
    // The single evaluation is the row of models[2]. The list did not read the title, and the four
    // other rows observe other models.
    EXPECT_EQ(inspector.graph().bodyEvaluations() - before, 1u);
    EXPECT_NO_THROW(inspector.findText("2:two"));
    EXPECT_NO_THROW(inspector.findText("1:start"));

    // A row that went stops listening.
    inspector.host().setRoot(List{.models = {models[0]}});
    // Rows 1 to 4 leave in this render. The count is taken after it, so the work of removing them
    // is not charged to the write that follows.
    inspector.render();
    const std::size_t after = inspector.graph().bodyEvaluations();
    // The test's own vector still holds this model, so the write really happens; what is checked
    // is that no row is subscribed to it any more.
    models[3]->title = "gone";
    EXPECT_FALSE(inspector.graph().needsUpdate());
    inspector.render();
    EXPECT_EQ(inspector.graph().bodyEvaluations(), after);
}

// Rows that can be compared: equal ones are not evaluated again when the list is.
struct EqualRow : ViewModifiers<EqualRow> {
    // Compared as part of the row, while a new title in the same object reaches the row by
    // observation and not by comparison.
    ObservedObject<Model> model;
    std::string prefix;
    // Shared pointers compare by address, so raising the counter inside body does not make two
    // otherwise equal rows differ.
    std::shared_ptr<int> evaluations;
    // Printed at the end of the row's text, which makes a row evaluated with an old environment
    // visible: "m0 0" turns into "m0 4" when the spacing becomes 4.
    Environment<double> spacing{&EnvironmentValues::lineSpacing};
    View body() const {
        ++*evaluations;
        return Text::verbatim(prefix + model->title.get() + " " + detail::describe(spacing.get()))
            .accessibilityIdentifier(model->title.get());
    }
    // The defaulted operator compares the base and all members. A new member without an equality
    // of its own would delete the operator, and the static_assert further down would stop the
    // build.
    friend bool operator==(const EqualRow&, const EqualRow&) = default;
};

// The knobs that EqualList reads, each for a different reason to run its body again. The rows
// shown are the half-open range from skipped to shown, so skipped must not exceed shown, and shown
// must not exceed the number of models.
struct ListModel : ObservableObject {
    Published<int> generation{*this, 0};
    Published<std::string> prefix{*this, std::string()};
    Published<double> spacing{*this, 0.0};
    // An end index and not a count: with skipped at 2 and shown at 5, three rows appear. A test
    // with fewer than five models has to lower it before it mounts the list.
    Published<std::size_t> shown{*this, std::size_t(5)};
    Published<std::size_t> skipped{*this, std::size_t(0)};  // rows left out at the start
};

// A list of comparable rows. Its body can run again while the rows it builds equal the earlier
// ones, which is the case these tests measure through the evaluations counter.
struct EqualList : ViewModifiers<EqualList> {
    std::vector<std::shared_ptr<Model>> models;
    ObservedObject<ListModel> list;
    std::shared_ptr<int> evaluations;
    // The generation is read and thrown away: reading it subscribes this body, so a write to it
    // runs the body again with nothing changed in the rows.
    View body() const {
        (void)list->generation.get();
        // Plain iterator arithmetic without a bounds check, so the limits on skipped and shown
        // have to hold whenever the body runs.
        std::vector<std::shared_ptr<Model>> shown(models.begin() + std::ptrdiff_t(list->skipped.get()),
                                                  models.begin() + std::ptrdiff_t(list->shown.get()));
        // A row's identity is the address of its model. When the range shifts, each remaining row
        // stays the same view at a new place, and a model must not occur twice in the list.
        return VStack(std::vector<View>{ForEach(shown, [](const auto& m) { return m.get(); },
                                                [this](const auto& m) {
                                                    return View(EqualRow{.model = m, .prefix = list->prefix.get(),
                                                                         .evaluations = evaluations});
                                                })})
            .lineSpacing(list->spacing.get());
    }
};

// Views are compared only when they say how; the modifiers' base makes none comparable.
static_assert(std::equality_comparable<EqualRow>);
// Row declares no operator of its own and must not get one by way of its base; otherwise rows
// could be skipped without having asked for it.
static_assert(!std::equality_comparable<Row>);
static_assert(!std::equality_comparable<View>);

// Runs a sequence of changes on one mounted list and counts the row bodies each of them costs. The
// steps build on one another, so their order matters: the title "two" set in the third is expected
// as "p:two 0" in the fourth.
TEST(GraphEqualViews, SkippedOnlyWhileTheirValueEnvironmentAndObjectsStayTheSame) {
    std::vector<std::shared_ptr<Model>> models;
    for (int i = 0; i < 5; ++i) {
        models.push_back(std::make_shared<Model>());
        // Titles m0 to m4 tell the rows apart, since a row uses its title both as text and as
        // identifier.
        models.back()->title = "m" + std::to_string(i);
    }
    auto list = std::make_shared<ListModel>();
    auto evaluations = std::make_shared<int>(0);
    ViewHarness inspector(EqualList{.models = models, .list = list, .evaluations = evaluations}, {300, 300});
    // Mounting evaluates each of the five rows once. The steps below measure differences from a
    // count taken just before them.
    ASSERT_EQ(*evaluations, 5);

    struct Step {
        const char* what;
        std::function<void()> change;
        // Counts EqualRow bodies alone. The list's own body runs in several steps without showing
        // up here.
        int rowsEvaluated;
        std::vector<std::string> texts;  // shown afterwards
        // Texts that must no longer be found. The match is against the whole text: "m0 0" has to
        // be missing while "p:m0 0" is shown.
        std::vector<std::string> gone;
    };
    // The closures capture the test's locals by reference and run later, in the loop, so each one
    // acts on the state the steps before it left behind.
    const std::vector<Step> steps = {
        {"the list again, rows equal", [&] { list->generation = 1; }, 0, {"m0 0", "m4 0"}, {}},
        {"a skipped row's object changes", [&] { models[1]->title = "one"; }, 1, {"one 0", "m0 0"}, {"m1 0"}},
        {"the list and a row's object in one turn",
         [&] {
             // The row is reached in two ways in this turn, by its own model and by the list that
             // runs again. It is still evaluated once, and the other four rows not at all.
             models[2]->title = "two";
             list->generation = 2;
         },
         1, {"two 0", "one 0"}, {"m2 0"}},
        {"a value that differs", [&] { list->prefix = "p:"; }, 5, {"p:m0 0", "p:two 0"}, {"m0 0"}},
        {"an environment that differs", [&] { list->spacing = 4; }, 5, {"p:m0 4", "p:m4 4"}, {"p:m0 0"}},
        {"rows torn down while marked",
         [&] {
             // Both rows are marked for evaluation and then cut off by shown in the same turn. The
             // expected count is 0: a row that is leaving does not run its body, and its new title
             // never appears.
             models[3]->title = "three";
             models[4]->title = "four";
             list->shown = 2;
         },
         0, {"p:m0 4", "p:one 4"}, {"p:three 4", "p:four 4", "p:m3 4"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = *evaluations;
        step.change();
        inspector.render();
        EXPECT_EQ(*evaluations - before, step.rowsEvaluated);
        // One render has to settle the whole change. A mark left behind, for instance on a row
        // that was skipped or removed, would show up here.
        EXPECT_FALSE(inspector.graph().needsUpdate());
        for (const auto& text : step.texts) EXPECT_TRUE(inspector.findOptional(byText(text))) << text;
        for (const auto& text : step.gone) EXPECT_FALSE(inspector.findOptional(byText(text))) << text;
    }
    // Rows that went no longer listen.
    models[3]->title = "again";
    // This model's row was cut off by the last step, and the test still owns the model, so the
    // write goes through without reaching the graph.
    EXPECT_FALSE(inspector.graph().needsUpdate());
}

// Texts share their runs between copies: styling one, as a temporary or not, leaves the texts it
// was copied from as they were, and texts compare by what they show.
TEST(GraphEqualViews, TextsCompareByTheirRunsAndStylingACopyLeavesTheOriginal) {
    const Text base = Text::verbatim("base");
    Text shared = base;
    // The initializers in a braced list run from left to right, so the first entry copies shared
    // before the second moves from it. Swapping them would copy a text that has already been moved
    // from.
    const Text styled[] = {
        Text(shared).font(Font::headline),
        std::move(shared).bold(),
        base.italic(),
        Text(base).fontWeight(FontWeight::semibold),
        Text(base).foregroundColor(Color::red),
        base + Text::verbatim(" more").bold(),
    };
    // Fatal on failure, because the next line takes a reference to the first run.
    ASSERT_EQ(base.runs().size(), 1u);
    // Refers into base itself and is read after all the styling above, so a style that leaked into
    // a shared run would be seen here.
    const Text::Run& plain = base.runs()[0];
    EXPECT_FALSE(plain.font || plain.weight || plain.bold || plain.italic || plain.foreground);
    EXPECT_EQ(styled[0].runs()[0].font, Font::headline);
    EXPECT_TRUE(styled[1].runs()[0].bold);
    EXPECT_TRUE(styled[2].runs()[0].italic);
    EXPECT_EQ(styled[3].runs()[0].weight, FontWeight::semibold);
    EXPECT_EQ(styled[4].runs()[0].foreground, Color::red);
    // Joining keeps one run for each part, which lets the bold of " more" stay off "base".
    ASSERT_EQ(styled[5].runs().size(), 2u);
    EXPECT_EQ(styled[5].string(), "base more");
    EXPECT_FALSE(styled[5].runs()[0].bold);
    EXPECT_TRUE(styled[5].runs()[1].bold);
    for (const Text& t : styled) EXPECT_NE(t, base);
    // This text is built from scratch and shares no runs with styled[1], so they can be equal by
    // content only.
    EXPECT_EQ(Text::verbatim("base").bold(), styled[1]);
    EXPECT_EQ(Text::verbatim("base"), base);
    EXPECT_NE(Text::verbatim("other"), base);
    // A text made from a plain string keeps it as its key, while the joined text below has a
    // string but no key.
    EXPECT_EQ(Text("sk_key").key(), "sk_key");
    EXPECT_TRUE((base + base).key().empty());
    EXPECT_EQ((base + base).string(), "basebase");
}

// Skipping a row's body must not also skip its layout. The test first runs the list again at the
// same size, then offers less room, and in both cases no row body may run.
TEST(GraphEqualViews, ASkippedSubtreeIsLaidOutAgainForANewSize) {
    std::vector<std::shared_ptr<Model>> models{std::make_shared<Model>(), std::make_shared<Model>()};
    models[1]->title = "second";
    auto list = std::make_shared<ListModel>();
    // The list has two models and shown starts at 5, so this must come before the harness mounts
    // the list.
    list->shown = 2;
    auto evaluations = std::make_shared<int>(0);
    ViewHarness inspector(EqualList{.models = models, .list = list, .evaluations = evaluations}, {300, 300});
    // A copy of the rectangle, kept to compare with the frames after the later renders.
    const Rect before = inspector.findIdentifier("second").frame();
    list->generation = 1;
    inspector.render();
    EXPECT_EQ(inspector.findIdentifier("second").frame(), before);
    // Offered less than its width, the unchanged text wraps: its cached size is not reused.
    inspector.host().setSize({before.size.width / 2, 300});
    inspector.render();
    const Rect after = inspector.findIdentifier("second").frame();
    EXPECT_LE(after.size.width, before.size.width / 2);
    EXPECT_GT(after.size.height, before.size.height);
    // Both evaluations are from mounting; the new frame came from layout alone.
    EXPECT_EQ(*evaluations, 2);
}

// Lays out the same three rows in two ways, once by removing the two above them and once from
// scratch, and expects equal frames. Frames carried over from an earlier layout are thereby held
// to the result of a full one.
TEST(GraphEqualViews, RowsThatOnlyMovedHaveTheFramesOfAFreshLayout) {
    std::vector<std::shared_ptr<Model>> models;
    for (int i = 0; i < 5; ++i) {
        models.push_back(std::make_shared<Model>());
        // The lengths run from 3 letters, "aaa", to 15, so the rows differ in width and a frame
        // taken from the wrong row would not match.
        models.back()->title = std::string(std::size_t(i + 1) * 3, char('a' + i));
    }
    auto evaluations = std::make_shared<int>(0);
    auto list = std::make_shared<ListModel>();
    ViewHarness moved(EqualList{.models = models, .list = list, .evaluations = evaluations}, {300, 300});
    list->skipped = 2;  // the rest move up, and the narrower stack moves them sideways too
    moved.render();
    // Still the five from mounting: the three rows that stay are moved without running their
    // bodies. This has to be checked before the second harness, which raises the same counter.
    EXPECT_EQ(*evaluations, 5);

    // A separate ListModel, so that the second list starts out with two rows skipped and has no
    // earlier layout to draw on.
    auto after = std::make_shared<ListModel>();
    after->skipped = 2;
    ViewHarness fresh(EqualList{.models = models, .list = after, .evaluations = evaluations}, {300, 300});
    for (int i = 2; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::string id = models[std::size_t(i)]->title.get();
        EXPECT_EQ(moved.findIdentifier(id).frame(), fresh.findIdentifier(id).frame());
        // The text inside is compared as well, because a moved row has to take its content along
        // and not just change its own frame.
        EXPECT_EQ(moved.findIdentifier(id).find(byType("Text")).frame(),
                  fresh.findIdentifier(id).find(byType("Text")).frame());
    }
}

TEST(GraphGeometry, ContentBuiltForTheReadersSizeLeavesTheLayoutAboveItValid) {
    // The frame fixes the height alone and leaves the width open, so the reader is offered the
    // full 300 and prints "width 300".
    ViewHarness inspector(VStack({
                                Text::verbatim("above"),
                                GeometryReader([](const GeometryProxy& proxy) {
                                    return View(Text::verbatim("width " + detail::describe(proxy.size.width)));
                                }).frame(std::nullopt, 40),
                            }),
                            {300, 200});
    EXPECT_NO_THROW(inspector.findText("width 300"));
    auto& layout = inspector.host().layout();
    // Taken once the reader's content is in place. The update after it has nothing to do, so a
    // higher count would mean that building the content had invalidated the layout around it.
    const std::size_t computed = layout.computeCount();
    inspector.host().update();
    EXPECT_EQ(layout.computeCount(), computed);
    // Offered another size, the reader builds its content again.
    inspector.host().setSize({200, 200});
    inspector.render();
    EXPECT_NO_THROW(inspector.findText("width 200"));
}

// What the tasks did, in order. It is shared, since a task can go on after the view value that
// started it was replaced.
struct TaskLog {
    std::vector<std::string> events;
};

struct TaskView : ViewModifiers<TaskView> {
    std::shared_ptr<TaskLog> log;
    std::string id;
    View body() const {
        // Local copies for the closure to capture. Capturing this instead would tie the task to a
        // view value that setRoot replaces.
        auto log = this->log;
        auto id = this->id;
        // The coroutine reaches log and id through the closure object, which C++ does not copy
        // into the coroutine's frame. The closure therefore has to stay alive until the task has
        // ended.
        return Text::verbatim("task").task(id, concurrency::TaskPriority::userInitiated,
                                           [log, id]() -> boost::asio::awaitable<void> {
                                               log->events.push_back("start " + id);
                                               try {
                                                   // Far longer than the test needs, so that the task
                                                   // is still asleep when it gets cancelled.
                                                   co_await concurrency::sleepFor(std::chrono::seconds(30));
                                                   log->events.push_back("end " + id);
                                               } catch (const concurrency::CancellationError&) {
                                                   // Logged with the id, so that the test can tell the
                                                   // old task's end from the new task's start.
                                                   log->events.push_back("cancelled " + id);
                                               }
                                           });
    }
};

TEST(GraphTasks, StartedByIdRestartedOnChangeCancelledOnDisappear) {
    auto log = std::make_shared<TaskLog>();
    ViewHarness inspector(TaskView{.log = log, .id = "a"}, {100, 100});
    // The task runs on the scheduler and not inside the mount, so the test pumps until its first
    // event arrives.
    ASSERT_TRUE(inspector.pumpUntil([&] { return log->events.size() == 1; }));
    EXPECT_EQ(log->events[0], "start a");

    // The log would gain entries if an equal id restarted the task; the next check expects exactly
    // two more, both caused by the change to "b".
    inspector.host().setRoot(TaskView{.log = log, .id = "a"});  // same id: nothing happens
    inspector.render();
    inspector.host().setRoot(TaskView{.log = log, .id = "b"});
    // Two events come from one change of id: the task of "a" is cancelled and that of "b" starts.
    ASSERT_TRUE(inspector.pumpUntil([&] { return log->events.size() == 3; }));
    // The old task sees its cancellation at its next suspension point, so the order of these
    // two is the scheduler's.
    EXPECT_TRUE((log->events[1] == "cancelled a" && log->events[2] == "start b") ||
                (log->events[1] == "start b" && log->events[2] == "cancelled a"));

    // The new root has no task at all, so here the cancellation comes from the view going and not
    // from a changed id.
    inspector.host().setRoot(Text::verbatim("other"));
    ASSERT_TRUE(inspector.pumpUntil([&] { return log->events.size() == 4; }));
    EXPECT_EQ(log->events[3], "cancelled b");
}

// One flag drives an opacity and a fill colour, and the button flips it inside withAnimation, so
// both changes belong to one animated transaction lasting a second.
struct Fader : ViewModifiers<Fader> {
    State<bool> visible{true};
    View body() const {
        return VStack({
            View(Color::red).frame(20, 20).opacity(visible.get() ? 1.0 : 0.0).accessibilityIdentifier("square"),
            View(Circle().fill(visible.get() ? Color::red : Color::blue)).frame(20, 20).accessibilityIdentifier("dot"),
            Button([this] { withAnimation(Animation::linear(1.0), [&] { visible = !visible.get(); }); },
                   Text::verbatim("fade")),
        });
    }
};

TEST(GraphTransactions, AnimatedChangesMoveOverTheVirtualClock) {
    ViewHarness inspector(Fader{}, {200, 200});
    // Looks the circle up again on each call, so the colour read is that of the latest paint and
    // not of an earlier look.
    auto dot = [&] { return inspector.findIdentifier("dot").find(byType("Circle")); };
    inspector.writePNG(::testing::TempDir() + "/fader-before.png");  // paints: colours recorded
    EXPECT_EQ(dot().color(), systemColorValue(SystemColor::red, ColorScheme::light));

    inspector.findText("fade").tap();
    inspector.writePNG(::testing::TempDir() + "/fader-start.png");
    inspector.advance(0.5);
    inspector.writePNG(::testing::TempDir() + "/fader-half.png");
    const RGBA half = dot().color();
    const RGBA red = systemColorValue(SystemColor::red, ColorScheme::light);
    const RGBA blue = systemColorValue(SystemColor::blue, ColorScheme::light);
    // A linear second is half over after 0.5 s, so each channel should be at the mean of its red
    // and blue values.
    EXPECT_NEAR(half.red, (red.red + blue.red) / 2, 0.02);
    EXPECT_NEAR(half.blue, (red.blue + blue.blue) / 2, 0.02);
    // Half a second is left to run, so the host must go on asking for frames.
    EXPECT_TRUE(inspector.host().wantsAnimationFrames());

    // Brings the total to 1.1 s, past the end of the animation, so the colour must equal the
    // target without a tolerance.
    inspector.advance(0.6);
    inspector.writePNG(::testing::TempDir() + "/fader-end.png");
    EXPECT_EQ(dot().color(), blue);
}

// The reader's content is built by layout, after the update that changed it has ended.
struct GeometryFader : ViewModifiers<GeometryFader> {
    // Without a value the same button makes the same change at once, which gives the test its
    // comparison case.
    std::optional<Animation> animation;
    State<bool> visible{true};
    View body() const {
        // Copied into the reader's closure by value: layout calls that closure after this body has
        // returned.
        const bool on = visible.get();
        return VStack({
            GeometryReader([on](const GeometryProxy& proxy) {
                // The reader sits in a frame 80 wide, so the circle is 80 / 4 = 20 wide when on
                // and 80 / 2 = 40 when off. Colour and width thus change together.
                return View(Circle().fill(on ? Color::red : Color::blue))
                    .frame(on ? proxy.size.width / 4 : proxy.size.width / 2, 20)
                    .accessibilityIdentifier("dot");
            }).frame(80, 40),
            Button([this] { withAnimation(animation, [&] { visible = !visible.get(); }); }, Text::verbatim("fade")),
        });
    }
};

// Runs the same change with and without an animation. Although the content is built late, it must
// follow the transaction that caused it: halfway there after 0.5 s in the first case, finished in
// the second.
TEST(GraphTransactions, AChangeInsideAGeometryReaderAnimatesWithItsTransaction) {
    const RGBA red = systemColorValue(SystemColor::red, ColorScheme::light);
    const RGBA blue = systemColorValue(SystemColor::blue, ColorScheme::light);
    struct Case {
        const char* name;
        std::optional<Animation> animation;
        double halfway;  // of the way from the old look to the new after 0.5 s
    };
    for (const Case& c : {Case{"animated", Animation::linear(1.0), 0.5}, Case{"instant", std::nullopt, 1.0}}) {
        SCOPED_TRACE(c.name);
        ViewHarness inspector(GeometryFader{.animation = c.animation}, {200, 200});
        auto dot = [&] { return inspector.findIdentifier("dot"); };
        auto shownWidth = [&] {  // where painting puts it now, its move included
            const graph::Node& n = dot().node();
            const double now = inspector.clock().now();
            const graph::Track* running = n.runningTrack(&graph::Tracks::frame, now);
            // Component 2 of the track's value is the width, the counterpart of frame.size.width.
            // With no track running the node is drawn at its laid-out frame.
            return running ? running->at(now)[2] : n.frame.size.width;
        };
        inspector.host().displayList();  // paints: colours recorded
        EXPECT_EQ(dot().find(byType("Circle")).color(), red);
        EXPECT_DOUBLE_EQ(shownWidth(), 20);

        inspector.findText("fade").tap();
        inspector.host().displayList();
        inspector.advance(0.5);
        const RGBA now = dot().find(byType("Circle")).color();
        // The expected look is old + (new - old) * halfway: the middle of the two colours for 0.5,
        // and plain blue for 1.0.
        EXPECT_NEAR(now.red, red.red + (blue.red - red.red) * c.halfway, 0.02);
        EXPECT_NEAR(now.blue, red.blue + (blue.blue - red.blue) * c.halfway, 0.02);
        // Animated, this is 20 + 20 * 0.5 = 30; without an animation it is already 40.
        EXPECT_NEAR(shownWidth(), 20 + 20 * c.halfway, 0.5);
        // The instant change must leave no animation behind that would keep the host asking for
        // frames.
        EXPECT_EQ(inspector.host().wantsAnimationFrames(), c.animation.has_value());

        inspector.advance(0.6);
        EXPECT_EQ(dot().find(byType("Circle")).color(), blue);
        EXPECT_DOUBLE_EQ(shownWidth(), 40);
    }
}

// A reader made from inputs keeps its content while they stay equal: the body around it runs
// again for other reasons (a row's name marked) without building the badge again.
struct BadgeModel : ObservableObject {
    Published<int> name{*this, 0};       // read by the body, not by the reader
    // Passed to the reader as its input, so a change here has to build the badge again.
    Published<bool> online{*this, false};
    // Sets the reader's frame and with it the size its content is built for: 80 gives a dot 40
    // wide.
    Published<double> width{*this, 80};
};

// The reader's inputs as a value. Its equality decides whether content built earlier can stay, so
// whatever the content depends on, apart from size and environment, belongs in here.
struct Badge {
    bool online;
    bool operator==(const Badge&) const = default;
};

// The body reads all three model values, so it runs again for each of them, while the builds
// counter rises only when the reader makes its content.
struct BadgeRow : ViewModifiers<BadgeRow> {
    ObservedObject<BadgeModel> model;
    std::shared_ptr<int> builds;
    View body() const {
        // The closure gets its own shared pointer to the counter and so does not depend on this
        // view value when layout calls it.
        auto counted = builds;
        return VStack({
            Text::verbatim("name " + std::to_string(model->name.get())),
            GeometryReader(Badge{model->online.get()},
                           [counted](const Badge& badge, const GeometryProxy& proxy) {
                               ++*counted;
                               return View(Circle().fill(badge.online ? Color::green : Color::gray))
                                   .frame(proxy.size.width / 2, 10)
                                   .accessibilityIdentifier("dot");
                           })
                .frame(model->width.get(), 20),
        });
    }
};

// Starts with a change that must not build the content again, then goes through three that must,
// each for one build.
TEST(GraphGeometry, AReaderMadeFromEqualInputsKeepsItsContent) {
    auto model = std::make_shared<BadgeModel>();
    auto builds = std::make_shared<int>(0);
    ViewHarness inspector(BadgeRow{.model = model, .builds = builds}, {200, 200});
    ASSERT_EQ(*builds, 1);
    const RGBA gray = inspector.findIdentifier("dot").find(byType("Circle")).color();

    model->name = 1;  // the body runs again; the reader's inputs are equal
    inspector.render();
    EXPECT_NO_THROW(inspector.findText("name 1"));
    EXPECT_EQ(*builds, 1);
    EXPECT_DOUBLE_EQ(inspector.findIdentifier("dot").frame().width(), 40);

    // The steps add up on one mounted view: the dot is still 120 / 2 = 60 wide in the last one
    // because the step before it widened the reader.
    struct Step {
        const char* what;
        std::function<void()> change;
        double width;
    };
    for (const Step& step : {Step{"inputs changed", [&] { model->online = true; }, 40},
                             Step{"other size", [&] { model->width = 120.0; }, 60},
                             Step{"other environment", [&] { inspector.host().setColorScheme(ColorScheme::dark); }, 60}}) {
        SCOPED_TRACE(step.what);
        const int before = *builds;
        step.change();
        inspector.render();
        // Exactly one more: a changed input, size or environment builds the content once, not once
        // for each pass over it.
        EXPECT_EQ(*builds, before + 1);
        EXPECT_DOUBLE_EQ(inspector.findIdentifier("dot").frame().width(), step.width);
    }
    EXPECT_NE(inspector.findIdentifier("dot").find(byType("Circle")).color(), gray);

    // A reader of a closure alone cannot tell: it builds its content whenever it is made again.
    int plainBuilds = 0;
    // The counterpart without inputs. Its body reads the name just to be run again when the name
    // changes.
    struct Plain : ViewModifiers<Plain> {
        ObservedObject<BadgeModel> model;
        // A plain pointer to a local of the test, which is declared before the harness and
        // therefore outlives it.
        int* builds;
        View body() const {
            (void)model->name.get();
            int* counted = builds;
            return View(GeometryReader([counted](const GeometryProxy&) {
                ++*counted;
                return View(Color::red);
            }));
        }
    };
    ViewHarness plain(Plain{.model = model, .builds = &plainBuilds}, {100, 100});
    model->name = 2;
    plain.render();
    // One build from mounting and one from the new name, although nothing the closure uses has
    // changed.
    EXPECT_EQ(plainBuilds, 2);
}

// A row pushed down by an animated change is drawn on its way, its contents with it: each
// frame animation says where its view is drawn, not how far to shift it past its moving parent.
struct Pushed : ViewModifiers<Pushed> {
    // Chooses between the two ways a row can get its new place, which the test runs one after the
    // other.
    bool relabel = false;  // the row changes too, so it is laid out again, not only moved
    State<bool> grown{false};
    View body() const {
        const bool g = grown.get();
        // With no spacing and the content held at the top of a fixed 200 by 200 frame, growing the
        // first block from 10 to 60 pushes the row down by exactly 50. Centred content would shift
        // by another amount.
        return VStack({.spacing = 0}, {
            Color::blue.frame(100, g ? 60 : 10),
            VStack({.spacing = 0}, {HStack({Text::verbatim(relabel && g ? "moved along" : "moving").accessibilityIdentifier("t")})}),
            Button([this] { withAnimation(Animation::linear(1.0), [&] { grown = !grown.get(); }); }, Text::verbatim("grow")),
        }).frame(200, 200, Alignment::top);
    }
};

// Where the display list draws the first text item, all translations applied.
double drawnTextY(const paint::DisplayList& list, const std::string& text) {
    for (const auto& [drawn, y] : testing::drawnTexts(list))
        if (drawn == text) return y;
    // A missing text is recorded as a failure without ending the test, and the 0 returned then
    // takes part in the caller's own check.
    ADD_FAILURE() << text << " not drawn";
    return 0;
}

// Compares two positions of the row: the laid-out frame, which jumps to its end at once, and the
// place where the text is drawn, which travels there. A move applied to both the row and its
// content would put the text too far from the expected 25.
TEST(GraphTransactions, ARowMovedByAnAnimatedChangeIsDrawnOnItsWay) {
    for (const bool relabel : {false, true}) {
        SCOPED_TRACE(relabel ? "moved and laid out again" : "moved only");
        ViewHarness inspector(Pushed{.relabel = relabel}, {200, 200});
        inspector.host().displayList();
        const double from = inspector.findIdentifier("t").frame().minY();
        inspector.findText("grow").tap();
        // The new label is drawn from the start of the move, so the relabelled case looks for it
        // halfway as well.
        const std::string shown = relabel ? "moved along" : "moving";
        inspector.host().displayList();
        const double to = inspector.findIdentifier("t").frame().minY();
        // 60 - 10 = 50. The halfway check below rests on this distance, so the test stops here if
        // it is wrong.
        ASSERT_DOUBLE_EQ(to - from, 50);
        inspector.advance(0.5);
        EXPECT_NEAR(drawnTextY(inspector.host().displayList(), shown), from + 25, 0.5);
        inspector.advance(0.6);
        EXPECT_NEAR(drawnTextY(inspector.host().displayList(), shown), to, 0.01);
    }
}

// Inserts a geometry reader inside an animated change. Reader and content have separate
// identifiers so that each one's tracks can be examined.
struct GeometryInserter : ViewModifiers<GeometryInserter> {
    State<bool> shown{false};
    View body() const {
        return VStack({
            If(shown.get(), [] {
                return View(GeometryReader([](const GeometryProxy&) { return View(Color::red).accessibilityIdentifier("inner"); })
                                .frame(40, 40)
                                .accessibilityIdentifier("reader"));
            }),
            Button([this] { withAnimation(Animation::linear(1.0), [&] { shown = !shown.get(); }); }, Text::verbatim("show")),
        });
    }
};

TEST(GraphTransactions, AReaderInsertedInAnAnimatedChangeFadesInAsOneView) {
    ViewHarness inspector(GeometryInserter{}, {200, 200});
    inspector.findText("show").tap();
    // Half of the one-second animation, so the transition that fades the reader in is still
    // running when its tracks are read.
    inspector.advance(0.5);
    const graph::Node& reader = inspector.findIdentifier("reader").node();
    EXPECT_TRUE(reader.tracks && reader.tracks->transition);
    // Its content comes with it: a transition of its own would fade it twice over.
    for (const auto& v : inspector.findIdentifier("inner").parent()->findAll([](const InspectedView&) { return true; }))
        EXPECT_FALSE(v.node().tracks && v.node().tracks->transition) << v.type();
}

// Counts timer ticks in its state and reports each new count through onChange, which chains the
// timer, a state write and the change handler.
struct Ticker : ViewModifiers<Ticker> {
    State<int> ticks{0};
    TimerPublisher timer = Timer::publish(0.3);
    std::shared_ptr<std::vector<int>> changes;
    View body() const {
        // A local copy for the change handler, which then holds the log itself and not this view
        // value.
        auto changes = this->changes;
        return Text::verbatim("ticks " + std::to_string(ticks.get()))
            .onReceive(timer, [this] { ticks = ticks.get() + 1; })
            .onChange(ticks.get(), std::function<void(const int&)>([changes](const int& v) { changes->push_back(v); }));
    }
};

TEST(GraphTimers, OnReceiveTicksOnTheClockAndOnChangeSeesEachValue) {
    auto changes = std::make_shared<std::vector<int>>();
    ViewHarness inspector(Ticker{.changes = changes}, {200, 100});
    EXPECT_NO_THROW(inspector.findText("ticks 0"));
    // One interval at a time, so that each tick's count can be seen before the next tick raises
    // it.
    for (int i = 0; i < 3; ++i) inspector.advance(0.3);
    EXPECT_NO_THROW(inspector.findText("ticks 3"));
    // The initial 0 is missing from the list: mounting is not a change.
    EXPECT_EQ(*changes, (std::vector<int>{1, 2, 3}));
}

struct Disappearing : ViewModifiers<Disappearing> {
    std::shared_ptr<int> gone;
    View body() const {
        // The handler runs when the view is going away, so it owns its counter and does not reach
        // for it through the view.
        auto gone = this->gone;
        return Text::verbatim("here").onDisappear([gone] { ++*gone; });
    }
};

TEST(GraphLifecycle, OnDisappearRunsOnceWhenTheViewGoes) {
    auto gone = std::make_shared<int>(0);
    ViewHarness inspector(Disappearing{.gone = gone}, {100, 100});
    // A root of the same type replaces the value but keeps the view, so the handler must not run
    // yet.
    inspector.host().setRoot(Disappearing{.gone = gone});
    inspector.render();
    EXPECT_EQ(*gone, 0);
    inspector.host().setRoot(Text::verbatim("else"));
    inspector.render();
    EXPECT_EQ(*gone, 1);
}

TEST(GraphLifecycle, RemovedViewsAreFreedOnceTheirFrameIsDrawn) {
    auto model = std::make_shared<Model>();
    const std::weak_ptr<Model> weak = model;
    ViewHarness inspector(List{.models = {model}}, {100, 100});
    // Drops the test's own reference. From here on the model lives only as long as the list and
    // its nodes hold it.
    model.reset();
    inspector.host().setRoot(List{});
    inspector.render();
    EXPECT_FALSE(inspector.findOptional(byText("0:start")));
    // Drawing the frame without the row comes before the pump: the removed view is kept until that
    // has happened.
    inspector.writePNG(::testing::TempDir() + "/emptied.png");
    inspector.pump();
    // An expired pointer shows that no node, view value or subscription still holds the model.
    EXPECT_TRUE(weak.expired());
}


// What the rows below did, whoever did it.
struct RowEvents {
    // One set of counters serves all rows, so totals are compared: three live rows give three
    // ticks for each half second.
    int ticks = 0;
    int detailBodies = 0;
    int hoveredOut = 0;
    int disappeared = 0;
    std::vector<std::string> task;
};

// Observes the model and counts its own evaluations, which shows whether a removed row still runs
// bodies when the model changes.
struct RowDetail : ViewModifiers<RowDetail> {
    ObservedObject<Model> model;
    std::shared_ptr<RowEvents> events;
    View body() const {
        ++events->detailBodies;
        return Text::verbatim(model->title.get());
    }
};

// A row that acts on its own: a timer, a task, a view observing a model, a hover handler.
struct ActiveRow : ViewModifiers<ActiveRow> {
    ObservedObject<Model> model;
    std::shared_ptr<RowEvents> events;
    std::string name;
    // Each row has a timer of its own, so a tick too many points to a row that is gone but still
    // acting.
    TimerPublisher timer = Timer::publish(0.5);
    View body() const {
        auto events = this->events;
        return VStack({Text::verbatim(name), RowDetail{.model = model, .events = events}})
            .frame(100, 40)
            .onReceive(timer, [events] { ++events->ticks; })
            .onHover([events](bool inside) {
                // Records leaving and ignores entering, because the question is whether a removed
                // row is still told that the pointer left it.
                if (!inside) ++events->hoveredOut;
            })
            .onDisappear([events] { ++events->disappeared; })
            .task([events]() -> boost::asio::awaitable<void> {
                try {
                    co_await concurrency::sleepFor(std::chrono::seconds(30));
                } catch (const concurrency::CancellationError&) {
                    // Reached when the row's task is cancelled while asleep; the test waits for
                    // one entry for each row torn down.
                    events->task.push_back("cancelled");
                }
            })
            .accessibilityIdentifier(name);
    }
};

struct RowNames : ObservableObject {
    Published<std::vector<std::string>> names{*this, std::vector<std::string>{}};
};

// All rows share one model, so a change to it would reach any row still subscribed. The name is
// the row's identity and must be unique in the list.
struct ActiveRows : ViewModifiers<ActiveRows> {
    ObservedObject<RowNames> list;
    std::shared_ptr<Model> model;
    std::shared_ptr<RowEvents> events;
    View body() const {
        return VStack({.spacing = 0}, {ForEach(list->names.get(), [](const std::string& n) { return n; },
                                               [this](const std::string& n) {
                                                   return View(ActiveRow{.model = model, .events = events, .name = n});
                                               })});
    }
};

// Rows an update removes are torn down once the frame without them is drawn, or by an update
// that comes first; until then nothing of them acts: their timers, their observed model and
// the pointer over them no longer reach them, and a change that came with their removal does
// not run their views' bodies.
TEST(GraphLifecycle, RemovedRowsActNoMoreAndGoOnceTheFrameIsDrawn) {
    auto list = std::make_shared<RowNames>();
    list->names = {"a", "b", "c"};
    auto model = std::make_shared<Model>();
    auto events = std::make_shared<RowEvents>();
    ViewHarness inspector(ActiveRows{.list = list, .model = model, .events = events}, {200, 200});
    // Gives the test a way to move time and fire timers without going through the harness. The
    // cast to a reference throws if the graph runs on another clock.
    auto& clock = dynamic_cast<graph::VirtualClock&>(inspector.graph().clock());
    inspector.pump();
    inspector.findIdentifier("b").hover(true);
    inspector.advance(0.5);
    // One tick from each of the three rows.
    ASSERT_EQ(events->ticks, 3);

    // "b" goes in the turn its model changes: only the others show the change.
    int bodies = events->detailBodies;
    list->names = {"a", "c"};
    model->title = "changed";
    inspector.render();
    // The rows "a" and "c" make two; a third would be the body of "b", which left in this same
    // turn.
    EXPECT_EQ(events->detailBodies - bodies, 2);
    EXPECT_FALSE(inspector.findOptional(byIdentifier("b")));
    // The pointer is over "c" now, which took b's place; b's nodes were not told they were left.
    const auto shown = inspector.findAll([](const InspectedView&) { return true; });
    // Every node still marked as under the pointer must belong to a view that can be found, so
    // none may come from the removed row.
    for (const graph::Node* n : inspector.graph().hoveringNodes())
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [n](const InspectedView& v) { return &v.node() == n; }));
    EXPECT_EQ(events->hoveredOut, 0);
    // The row is already out of sight, but its teardown has not run yet.
    EXPECT_EQ(events->disappeared, 0);

    // Before anything else runs, the model changes again and the timers fire.
    bodies = events->detailBodies;
    model->title = "again";
    // Moves the clock directly, so the timers fire before any update or frame. Only "a" and "c"
    // tick, which makes 3 + 2 = 5.
    clock.advance(0.5);
    EXPECT_EQ(events->ticks, 5);
    // The update that shows the change comes before any frame: it tears "b" down first.
    inspector.render();
    EXPECT_EQ(events->detailBodies - bodies, 2);
    EXPECT_EQ(events->disappeared, 1);
    // Tearing the row down cancels its task, but the task notices this on the scheduler, so the
    // test has to pump for the entry.
    ASSERT_TRUE(inspector.pumpUntil([&] { return events->task.size() == 1; }));

    // "c" goes, and the frame without it is drawn: it goes after that frame.
    list->names = {"a"};
    inspector.render();
    inspector.writePNG(::testing::TempDir() + "/rows-a.png");
    // Rendering and drawing alone do not tear "c" down; that happens in the pump that follows.
    EXPECT_EQ(events->disappeared, 1);
    inspector.pump();
    EXPECT_EQ(events->disappeared, 2);
    ASSERT_TRUE(inspector.pumpUntil([&] { return events->task.size() == 2; }));
    inspector.advance(0.5);
    // Only "a" is left, so half a second adds one tick to the five.
    EXPECT_EQ(events->ticks, 6);
    EXPECT_EQ(events->hoveredOut, 0);
}

// Rows with their own state, hover and observed model, looked up by an explicit id.
struct KeyedRow : ViewModifiers<KeyedRow> {
    // Each row has its own model here, so a subscription that ended up with the wrong row would
    // change the wrong text.
    ObservedObject<Model> model;
    std::string name;
    State<int> taps{0};
    View body() const {
        // The text holds name, title and taps, as in "c start 2", so one lookup checks identity,
        // observation and state together. The hover handler does nothing itself; it makes the row
        // something the pointer can rest on.
        return Button([this] { taps = taps.get() + 1; },
                      Text::verbatim(name + " " + model->title.get() + " " + std::to_string(taps.get())))
            .frame(100, 20)
            .onHover([](bool) {})
            .accessibilityIdentifier(name);
    }
};

struct KeyedList : ViewModifiers<KeyedList> {
    // Names paired with models, in display order. The name is the row's id on both paths through
    // body and must not repeat.
    std::vector<std::pair<std::string, std::shared_ptr<Model>>> rows;
    bool byModifier = false;  // .id(_:) on each row instead of a for-each's ids
    View body() const {
        if (byModifier) {
            std::vector<View> children;
            for (const auto& [name, model] : rows) children.push_back(View(KeyedRow{.model = model, .name = name}).id(name));
            return VStack({.spacing = 0}, std::move(children));
        }
        return VStack({.spacing = 0}, {ForEach(rows, [](const auto& row) { return row.first; }, [](const auto& row) {
                           return View(KeyedRow{.model = row.second, .name = row.first});
                       })});
    }
};

// Takes keyed rows through a reversal, a removal and the arrival of new rows, for both ways of
// giving ids. State and subscriptions have to go with the id, and must not pass to a new row that
// reuses an old name.
TEST(GraphReuse, KeyedRowsKeepStateAndObservationsAcrossMovesRemovalsAndFreedNodes) {
    for (const bool byModifier : {false, true}) {
        SCOPED_TRACE(byModifier ? "id modifiers" : "for-each ids");
        std::vector<std::pair<std::string, std::shared_ptr<Model>>> rows;
        for (const char* name : {"a", "b", "c", "d"}) rows.emplace_back(name, std::make_shared<Model>());
        ViewHarness inspector(KeyedList{.rows = rows, .byModifier = byModifier}, {100, 100});
        // Taps of 0, 1 and 2 across the rows make a mix-up visible after the reversal.
        inspector.findIdentifier("b").tap();
        inspector.findIdentifier("c").tap();
        inspector.findIdentifier("c").tap();

        // Reversed: every row keeps its own taps, wherever it went.
        auto reversed = rows;
        std::reverse(reversed.begin(), reversed.end());
        inspector.host().setRoot(KeyedList{.rows = reversed, .byModifier = byModifier});
        inspector.render();
        EXPECT_NO_THROW(inspector.findText("b start 1"));
        EXPECT_NO_THROW(inspector.findText("c start 2"));
        EXPECT_NO_THROW(inspector.findText("d start 0"));

        // The pointer rests on "c", which goes while its model has a change pending; its nodes
        // are freed after the frame, and new rows take their place (and their memory).
        inspector.findIdentifier("c").hover(true);
        // Without a hovered node the check after the removal would pass for no reason.
        ASSERT_FALSE(inspector.graph().hoveringNodes().empty());
        // The vector rows keeps its original order, as the reversal worked on a copy, so index 2
        // is still "c".
        rows[2].second->title = "pending";
        // The remaining rows also return from reversed to original order here, so moving and
        // removing happen in one update.
        inspector.host().setRoot(KeyedList{.rows = {rows[0], rows[1], rows[3]}, .byModifier = byModifier});
        inspector.render();
        EXPECT_FALSE(inspector.findOptional(byIdentifier("c")));
        for (const graph::Node* n : inspector.graph().hoveringNodes())
            EXPECT_NE(n->typeName(), "KeyedRow");
        inspector.pump();  // frees the removed rows

        std::vector<std::pair<std::string, std::shared_ptr<Model>>> grown = {rows[0], rows[1], rows[3]};
        for (const char* name : {"e", "f", "g", "h"}) grown.emplace_back(name, std::make_shared<Model>());
        // The old name with a new model, placed last, so neither the position nor the model
        // matches the row that was removed.
        grown.emplace_back("c", std::make_shared<Model>());
        inspector.host().setRoot(KeyedList{.rows = grown, .byModifier = byModifier});
        inspector.render();
        // A row with the old id is a new view: no taps of the old one, and its own model.
        EXPECT_NO_THROW(inspector.findText("c start 0"));
        EXPECT_NO_THROW(inspector.findText("e start 0"));
        EXPECT_NO_THROW(inspector.findText("b start 1"));

        // The removed row's model no longer reaches the graph; the new rows' models do, one row each.
        rows[2].second->title = "late";
        // The old model of "c" is still owned by rows and can be written to, but its subscription
        // must have gone with the row and not passed to the new "c".
        EXPECT_FALSE(inspector.graph().needsUpdate());
        const std::size_t before = inspector.graph().bodyEvaluations();
        // Index 4 of grown is "f", after "a", "b", "d" and "e". One new row and one old row
        // change, which makes two evaluations.
        grown[4].second->title = "changed";
        rows[1].second->title = "changed too";
        inspector.render();
        EXPECT_EQ(inspector.graph().bodyEvaluations() - before, 2u);
        EXPECT_NO_THROW(inspector.findText("f changed 0"));
        EXPECT_NO_THROW(inspector.findText("b changed too 1"));
        inspector.findIdentifier("f").tap();
        EXPECT_NO_THROW(inspector.findText("f changed 1"));
        EXPECT_NO_THROW(inspector.findText("e start 0"));
    }
}

TEST(GraphReuse, FoldedEnvironmentModifiersAreListedAndFollowTheirView) {
    struct Styled : ViewModifiers<Styled> {
        State<bool> bold{false};
        View body() const {
            // The two modifiers are there in both states while bold comes and goes after them, so
            // the length of the list changes as well as a value in it.
            View text = View(Text::verbatim("styled")).font(Font::headline).lineLimit(bold.get() ? 2 : 1);
            if (bold.get()) text = text.bold();
            return VStack({text, Button([this] { bold = !bold.get(); }, Text::verbatim("switch"))});
        }
    };
    ViewHarness inspector(Styled{}, {200, 100});
    // Modifiers are listed in the order they were applied. The line limit shows no value there, so
    // it is read from the environment next.
    EXPECT_EQ(inspector.findText("styled").modifiers(), (std::vector<std::string>{"font(headline)", "lineLimit"}));
    EXPECT_EQ(inspector.findText("styled").environment().lineLimit, 1);
    inspector.findText("switch").tap();
    EXPECT_EQ(inspector.findText("styled").modifiers(),
              (std::vector<std::string>{"font(headline)", "lineLimit", "bold"}));
    EXPECT_EQ(inspector.findText("styled").environment().lineLimit, 2);
    EXPECT_TRUE(inspector.findText("styled").environment().bold);
    inspector.findText("switch").tap();
    EXPECT_EQ(inspector.findText("styled").modifiers(), (std::vector<std::string>{"font(headline)", "lineLimit"}));
    // Dropping the modifier has to bring back the inherited value and not just shorten the list.
    EXPECT_FALSE(inspector.findText("styled").environment().bold);
}

// Each modifier is listed from its own payload, whatever else the description holds.
TEST(GraphReuse, ModifiersAreListedWithTheirValues) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        View (*apply)(View);
        std::string listed;
    };
    // Shows the format for each kind of value: a size left out prints as nil in the fixed frame
    // but is omitted in the flexible one, and padding on a single edge spells out all four insets.
    const Case cases[] = {
        {"frame", [](View v) { return v.frame(20); }, "frame(width: 20, height: nil)"},
        {"flexible frame", [](View v) { return v.frame({.minWidth = 10, .maxWidth = infinity, .maxHeight = 30}); },
         "frame(minWidth: 10, maxWidth: infinity, maxHeight: 30)"},
        {"default padding", [](View v) { return v.padding(); }, "padding"},
        {"padding on one edge", [](View v) { return v.padding(Edges::leading, 40); },
         "padding(top: 0, leading: 40, bottom: 0, trailing: 0)"},
        {"padding everywhere", [](View v) { return v.padding(8); }, "padding(8)"},
        {"padding insets", [](View v) { return v.padding(EdgeInsets{1, 2, 3, 4}); },
         "padding(top: 1, leading: 2, bottom: 3, trailing: 4)"},
        {"foreground colour", [](View v) { return v.foregroundColor(Color::red); },
         "foregroundColor(" + Color::red.description() + ")"},
        {"tint", [](View v) { return v.tint(Color::green); }, "tint(" + Color::green.description() + ")"},
        {"foreground style", [](View v) { return v.foregroundStyle(HierarchicalStyle::secondary); }, "foregroundStyle"},
        {"bold off", [](View v) { return v.bold(false); }, "bold(false)"},
        {"disabled", [](View v) { return v.disabled(true); }, "disabled"},
        {"environment key", [](View v) { return v.environment(&EnvironmentValues::lineSpacing, 8.0); }, "environment"},
        {"transformed environment",
         [](View v) { return v.transformEnvironment("roomy", [](EnvironmentValues& e) { e.lineSpacing = 6; }); },
         "roomy"},
        {"layout priority", [](View v) { return v.layoutPriority(2); }, "layoutPriority(2)"},
        {"aspect ratio", [](View v) { return v.aspectRatio(ContentMode::fill); }, "aspectRatio(fill)"},
        {"offset", [](View v) { return v.offset(3, -4); }, "offset(3, -4)"},
        {"scale", [](View v) { return v.scaleEffect(2, 0.5); }, "scaleEffect(2, 0.5)"},
        {"opacity", [](View v) { return v.opacity(0.25); }, "opacity(0.25)"},
        {"clipped", [](View v) { return v.clipped(); }, "clipped"},
        {"clip shape", [](View v) { return v.clipShape(Circle()); }, "clipShape(Circle)"},
        {"content shape", [](View v) { return v.contentShape(Capsule()); }, "contentShape(Capsule)"},
        {"no hit testing", [](View v) { return v.allowsHitTesting(false); }, "allowsHitTesting(false)"},
        {"help", [](View v) { return v.help("a tip"); }, "help(a tip)"},
        {"accessibility label", [](View v) { return v.accessibilityLabel("a label"); }, "accessibilityLabel(a label)"},
        {"timer", [](View v) { return v.onReceive(Timer::publish(1.5), [] {}); }, "onReceive(timer 1.5)"},
        {"tap", [](View v) { return v.onTapGesture(2, [] {}); }, "onTapGesture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewHarness inspector(c.apply(Text::verbatim("listed")), {200, 100});
        // The whole list is compared, so a modifier that added a second entry would fail as well.
        EXPECT_EQ(inspector.findText("listed").modifiers(), std::vector<std::string>{c.listed});
    }
    // The environment keys set what they name.
    ViewHarness keyed(View(Text::verbatim("keyed")).environment(&EnvironmentValues::lineSpacing, 8.0), {200, 100});
    // The listing names these two modifiers without their value, so the effect is checked on the
    // environment itself.
    EXPECT_EQ(keyed.findText("keyed").environment().lineSpacing, 8);
    ViewHarness transformed(
        View(Text::verbatim("transformed")).transformEnvironment("roomy", [](EnvironmentValues& e) { e.lineSpacing = 6; }),
        {200, 100});
    EXPECT_EQ(transformed.findText("transformed").environment().lineSpacing, 6);
}

// Rows fold the same modifiers onto the same parent environment and share what comes of it;
// a row whose modifiers differ has its own values, and keeps them apart as they change.
TEST(GraphReuse, SiblingsWithEqualFoldedModifiersShareAnEnvironmentAndNoOtherValues) {
    struct Rows : ViewModifiers<Rows> {
        State<int> odd{2};  // the row whose modifiers differ
        View body() const {
            std::vector<View> rows;
            for (int i = 0; i < 5; ++i) {
                // Four rows get exactly the same modifiers. The odd one has another line limit
                // and, below, a foreground style as well.
                View text = View(Text::verbatim("row " + std::to_string(i))).font(Font::headline).lineLimit(i == odd.get() ? 3 : 1);
                if (i == odd.get()) text = text.foregroundStyle(HierarchicalStyle::secondary);
                rows.push_back(text);
            }
            rows.push_back(View(Button([this] { odd = odd.get() == 2 ? 4 : 2; }, Text::verbatim("switch"))));
            return VStack(std::move(rows));
        }
    };
    ViewHarness inspector(Rows{}, {300, 400});
    // The first pass sees row 2 as the odd one, and the tap at its end makes it row 4. In the
    // second pass row 2 has to be back among the sharing rows.
    for (int odd : {2, 4}) {
        const EnvironmentValues* shared = nullptr;
        for (int i = 0; i < 5; ++i) {
            // Kept in a named variable so that the inspected view lives as long as the reference
            // to its environment is used.
            const auto text = inspector.findText("row " + std::to_string(i));
            const EnvironmentValues& e = text.environment();
            EXPECT_EQ(e.font, Font::headline) << i;
            EXPECT_EQ(e.lineLimit, i == odd ? 3 : 1) << i;
            EXPECT_EQ(bool(e.foregroundStyle), i == odd) << i;
            if (i == odd) continue;
            // The first row with the common modifiers sets the address that the others are
            // compared with.
            if (!shared) shared = &e;
            EXPECT_EQ(&e, shared) << "row " << i << " has an environment of its own";
        }
        // Compares addresses, not values: the odd row has to have an environment object of its
        // own.
        EXPECT_NE(&inspector.findText("row " + std::to_string(odd)).environment(), shared);
        inspector.findText("switch").tap();
    }
}

// What the graph keeps of environments it made for sharing outlives no view that holds a value
// of its own in it.
TEST(GraphLifecycle, CustomEnvironmentValuesGoWithTheirViews) {
    auto object = std::make_shared<int>(7);
    const std::weak_ptr<int> weak = object;
    // Captures object by reference but copies it into the view's closure when called, so it has to
    // be called before object is reset below.
    const auto held = [&] {
        return View(Text::verbatim("holder")).transformEnvironment("holding", [object](EnvironmentValues& e) {
            e.custom["object"] = object;
        });
    };
    ViewHarness inspector(VStack({held(), Text::verbatim("stays")}), {200, 100});
    // The cast must name the exact type that was stored; any other would throw.
    EXPECT_EQ(std::any_cast<std::shared_ptr<int>>(inspector.findText("holder").environment().custom.at("object")), object);
    // From here on the object is held only by the view's closure and the environments made with
    // it.
    object.reset();
    inspector.host().setRoot(VStack({Text::verbatim("stays")}));
    inspector.render();
    EXPECT_FALSE(inspector.findOptional(byText("holder")));
    inspector.writePNG(::testing::TempDir() + "/custom-environment.png");
    inspector.pump();
    // Even an environment the graph keeps for sharing must have let go of the value by now.
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace platform::ui
