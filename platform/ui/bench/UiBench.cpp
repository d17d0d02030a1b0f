// The share sheet's list at its size: 500 rows of a badge, two texts, a status cell and a
// divider, each row observing its own model. Run by hand from the "release" preset.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/bench/AllocatorContext.h"
#include "platform/ui/host/ViewHost.h"
#include "platform/ui/observable/Published.h"

namespace platform::ui {
namespace {

// The fields are built with *this, the object they report their changes to, so assigning one
// invalidates the row that observes this model.
struct RowModel : ObservableObject {
    RowModel(std::string n, std::string a) : name(*this, std::move(n)), address(*this, std::move(a)) {}
    Published<std::string> name;
    Published<std::string> address;
    Published<int> status{*this, 0};  // 0 idle, 1 sending, 2 sent
};

// Takes the status as a plain value rather than observing the model: a change reaches it through
// the body of Row, so one new status runs both bodies.
struct StatusCell : ViewModifiers<StatusCell> {
    int status = 0;
    View body() const {
        // The three cases are different types of view, so a change of status replaces nodes in the
        // graph instead of only updating them. A value other than 1 or 2 shows the paper plane.
        if (status == 1) return View(ProgressView().controlSize(ControlSize::small));
        if (status == 2)
            return HStack({.spacing = 4}, {Image::systemName("checkmark").foregroundStyle(Color::green),
                                           Text("Sent").foregroundStyle(HierarchicalStyle::secondary)});
        return View(Image::systemName("paperplane").foregroundStyle(HierarchicalStyle::secondary));
    }
};

struct Row : ViewModifiers<Row> {
    ObservedObject<RowModel> model;
    View body() const {
        // The badge of 32 points and 6 points of padding above and below make a row at least 44
        // points high. A canvas of 600 points therefore shows fewer than 14 whole rows of the 500,
        // and the rest is evaluated and laid out out of sight.
        return VStack({.spacing = 0}, {
            HStack({.spacing = 8}, {
                ZStack({Circle().fill(Color::blue.opacity(0.15)),
                        Image::systemName("desktopcomputer").foregroundStyle(Color::blue)})
                    .frame(32, 32),
                VStack({.alignment = HorizontalAlignment::leading, .spacing = 1}, {
                    Text::verbatim(model->name.get()).font(Font::headline).lineLimit(1),
                    Text::verbatim(model->address.get()).font(Font::subheadline)
                        .foregroundStyle(HierarchicalStyle::secondary).lineLimit(1).truncationMode(TruncationMode::middle),
                }).frame({.maxWidth = infinity, .alignment = Alignment::leading}),
                StatusCell{.status = model->status.get()},
            })
                .padding(Edges::vertical, 6)
                .contentShape(Rectangle())
                .onTapGesture([] {}),
            Divider().padding(Edges::leading, 40),
        });
    }
};

// Holds nothing that is shown: a new generation only makes the body of ListView run again.
struct ListModel : ObservableObject {
    Published<int> generation{*this, 0};
};

// Without a list given, a ListView makes a model of its own that the caller has no handle on; a
// benchmark that wants to invalidate the whole list passes one in.
struct ListView : ViewModifiers<ListView> {
    std::vector<std::shared_ptr<RowModel>> models;
    ObservedObject<ListModel> list{std::make_shared<ListModel>()};
    View body() const {
        (void)list->generation.get();
        // Rows are identified by the address of their model, so the same models in a later
        // evaluation find their existing nodes.
        return ScrollView(Axes::vertical, false,
                          VStack({.spacing = 0}, {ForEach(models, [](const auto& m) { return m.get(); },
                                                          [](const auto& m) { return View(Row{.model = m}); })})
                              .padding(Edges::horizontal, 10));
    }
};

std::vector<std::shared_ptr<RowModel>> makeModels() {
    std::vector<std::shared_ptr<RowModel>> models;
    // The texts differ from row to row. The last number of the address repeats after 250 rows, so
    // rows 50 and 300 both have 50, but the host name still sets them apart.
    for (int i = 0; i < 500; ++i)
        models.push_back(std::make_shared<RowModel>("Device " + std::to_string(i) + " of example.com",
                                                    "192.0.2." + std::to_string(i % 250) + " · host-" + std::to_string(i) + ".example"));
    return models;
}

// A canvas of 400 by 600 points, the size given to the hosts below. At scale 2 it has 800 by 1200
// pixels, and the context is scaled so that drawing stays in points.
struct Surface {
    explicit Surface(double scale)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(400 * scale), int(600 * scale))),
          cr(cairo_create(surface)) {
        cairo_scale(cr, scale, scale);
    }
    ~Surface() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

// Times a first frame: a new host for the same models, then everything up to the painted pixels.
// The models and the canvas are made once, outside the timing.
void BM_FullFrame(benchmark::State& state) {
    const double scale = double(state.range(0));
    auto models = makeModels();
    Surface surface(scale);
    for (auto _ : state) {
        HostOptions options;
        // Nothing advances this clock, so no time passes for animations or timers and the
        // iterations do the same work.
        options.clock = std::make_shared<graph::VirtualClock>();
        options.scale = scale;
        // On the heap, so that it can be destroyed while the timing is paused instead of at the
        // end of the loop body.
        auto host = std::make_unique<ViewHost>(ListView{.models = models}, Size{400, 600}, options);
        host->draw(surface.cr);
        benchmark::DoNotOptimize(surface.surface);
        // Taking the graph down is not part of a frame.
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
}
// The argument is the scale in pixels per point.
BENCHMARK(BM_FullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Times a small update in a host that lives through the whole run: one model changes, and only its
// row should be evaluated again.
void BM_OneRowChanged(benchmark::State& state) {
    const double scale = double(state.range(0));
    auto models = makeModels();
    Surface surface(scale);
    HostOptions options;
    options.clock = std::make_shared<graph::VirtualClock>();
    options.scale = scale;
    ViewHost host(ListView{.models = models}, {400, 600}, options);
    // The first frame builds the whole graph, so it is drawn before the loop.
    host.draw(surface.cr);
    // Saves a picture of the list when the variable holds a path, ahead of the count and the
    // timing.
    if (const char* png = std::getenv("BM_UI_BENCH_PNG")) host.writePNG(png);
    const std::size_t before = host.graph().bodyEvaluations();
    int status = 0;
    for (auto _ : state) {
        // Goes 1, 2, 0, 1 and so on, so the assigned value differs from the last one in each
        // iteration.
        status = (status + 1) % 3;
        models[3]->status = status;
        host.draw(surface.cr);
        benchmark::DoNotOptimize(surface.surface);
    }
    const std::size_t evaluated = host.graph().bodyEvaluations() - before;
    // Row and its StatusCell make about two bodies per change: 100 iterations should give between
    // 100 and 300. Fewer means a change was missed; evaluating all 500 rows would go far beyond.
    if (evaluated < std::size_t(state.iterations()) || evaluated > 3 * std::size_t(state.iterations()))
        state.SkipWithError("not just the changed row was evaluated");
    state.counters["bodies"] = double(evaluated) / double(state.iterations());
}
BENCHMARK(BM_OneRowChanged)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The whole list evaluated again in a graph that has it already (the list's model changed:
// every row's body runs, every row is laid out again), then painted.
void BM_FullReRender(benchmark::State& state) {
    const double scale = double(state.range(0));
    auto models = makeModels();
    // Kept here and shared with the view, so that the loop can invalidate the list from outside.
    auto list = std::make_shared<ListModel>();
    Surface surface(scale);
    HostOptions options;
    options.clock = std::make_shared<graph::VirtualClock>();
    options.scale = scale;
    ViewHost host(ListView{.models = models, .list = list}, {400, 600}, options);
    host.draw(surface.cr);
    for (auto _ : state) {
        // A new number each time, so the list's body has a change to answer.
        list->generation = list->generation.get() + 1;
        host.draw(surface.cr);
        benchmark::DoNotOptimize(surface.surface);
    }
}
BENCHMARK(BM_FullReRender)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Where a frame's time goes, stage by stage, averaged over the iterations.
struct Stages {
    using Clock = std::chrono::steady_clock;
    // Sums in milliseconds over the iterations so far; report() turns them into averages.
    double evaluate = 0, layout = 0, build = 0, paint = 0;
    static double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
    // Five readings bound four stages, each starting where the one before ended, so no time
    // between them is lost.
    void add(Clock::time_point t0, Clock::time_point t1, Clock::time_point t2, Clock::time_point t3, Clock::time_point t4) {
        evaluate += ms(t0, t1);
        layout += ms(t1, t2);
        build += ms(t2, t3);
        paint += ms(t3, t4);
    }
    // Call it after the loop, when the iteration count is final: 50 ms of painting over 25
    // iterations is reported as 2.
    void report(benchmark::State& state) const {
        const double n = double(state.iterations());
        state.counters["evaluate_ms"] = evaluate / n;
        state.counters["layout_ms"] = layout / n;
        state.counters["displaylist_ms"] = build / n;
        state.counters["paint_ms"] = paint / n;
    }
};

// The same, by stage.
void BM_OneRowChangedStages(benchmark::State& state) {
    auto models = makeModels();
    Surface surface(2);
    HostOptions options;
    options.clock = std::make_shared<graph::VirtualClock>();
    options.scale = 2;
    ViewHost host(ListView{.models = models}, {400, 600}, options);
    host.draw(surface.cr);
    using clock = Stages::Clock;
    Stages stages;
    int status = 0;
    for (auto _ : state) {
        status = (status + 1) % 3;
        models[3]->status = status;
        // Read after the model has changed, so marking the row as dirty is not counted in a stage.
        auto t0 = clock::now();
        // Run on its own first, so that the bodies are evaluated here and the host's update that
        // follows is counted as layout.
        host.graph().update();
        auto t1 = clock::now();
        host.update();
        auto t2 = clock::now();
        const auto list = host.displayList();
        auto t3 = clock::now();
        list.paint(surface.cr);
        auto t4 = clock::now();
        stages.add(t0, t1, t2, t3, t4);
    }
    stages.report(state);
}
BENCHMARK(BM_OneRowChangedStages)->Unit(benchmark::kMillisecond);

// Splits the first frame of a new host into the same stages. Making the host counts as evaluation,
// since a graph runs its bodies while it is constructed.
void BM_FullFrameStages(benchmark::State& state) {
    auto models = makeModels();
    Surface surface(2);
    using clock = Stages::Clock;
    Stages stages;
    for (auto _ : state) {
        HostOptions options;
        options.clock = std::make_shared<graph::VirtualClock>();
        options.scale = 2;
        auto t0 = clock::now();
        auto host = std::make_unique<ViewHost>(ListView{.models = models}, Size{400, 600}, options);
        auto t1 = clock::now();
        host->update();
        auto t2 = clock::now();
        const auto list = host->displayList();
        auto t3 = clock::now();
        list.paint(surface.cr);
        auto t4 = clock::now();
        stages.add(t0, t1, t2, t3, t4);
        state.PauseTiming();
        // Read before the host goes, with the timing paused. The values are replaced each time, so
        // the report shows those of the last host, for one frame.
        state.counters["computes"] = double(host->layout().computeCount());
        state.counters["cache_hits"] = double(host->layout().cacheHitCount());
        host.reset();
        state.ResumeTiming();
    }
    stages.report(state);
}
BENCHMARK(BM_FullFrameStages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace platform::ui

// Stands outside the namespaces because it defines main.
BM_VIEW_BENCHMARK_MAIN()
