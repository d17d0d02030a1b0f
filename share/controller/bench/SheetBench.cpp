// The sheet's speed as a user meets it. Run by hand from an optimised build (the "release"
// preset):
//   StartToFirstFrame: from starting bm-share to its first frame on the screen of a private X
//     server (goal: under 300 ms);
//   SearchKeystrokeToFrame: one character typed into the search field of a sheet listing 5,000
//     devices, to the painted frame with the new list (goal: under 33 ms).

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <signal.h>
#include <stdlib.h>

#include <any>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "backendlink/LocalAPIClientImpl.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Task.h"
#include "platform/extensionkit/NSExtensionItem.h"
#include "platform/extensionkit/NSItemProvider.h"
#include "platform/process/Process.h"
#include "platform/ui/bench/AllocatorContext.h"
#include "platform/ui/inspect/ViewHarness.h"
#include "platform/ui/window/testing/VirtualDisplay.h"
#include "share/bench/BenchDevices.h"
#include "share/views/SkiffView.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace concurrency = platform::concurrency;
namespace process = platform::process;
using namespace platform::ui;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kDevices = 5000;

// A stand-in whose user owns `devices` devices, and a file to share.
struct Crewnet {
    bmtest::TemporaryDirectory dir{"bm-sheet-bench"};
    std::unique_ptr<netexttest::NetextProcess> netext;
    fs::path file = dir.path() / "notes.txt";

    explicit Crewnet(int devices) {
        ::setenv("BM_PREFERENCES_DIR", (dir.path() / "prefs").c_str(), 1);
        ::setenv("BM_TMPDIR", (dir.path() / "tmp").c_str(), 1);
        ::setenv("BM_LOG_LEVEL", "error", 1);
        json demo = json::parse(
            process::runToCompletion(BM_NETEXT_PROGRAM, {"--print-demo"}).standardOutput);
        if (devices > 0) {
            json list = json::array();
            for (int i = 0; i < devices; ++i) list.push_back({{"Node", sharebench::benchDevice(i, 1001)}});
            demo["devices"] = list;
        }
        bmtest::writeFile(dir.path() / "crewnet.json", demo.dump());
        netext = std::make_unique<netexttest::NetextProcess>(std::vector<std::string>{
            "--inbox", (dir.path() / "inbox").string(), (dir.path() / "crewnet.json").string()});
        bmtest::writeFile(file, "Agenda\n");
    }
};

void BM_StartToFirstFrame(benchmark::State& state) {
    if (!platform::ui::window::testing::VirtualDisplay::toolsAvailable()) {
        state.SkipWithError("Xvfb, xdotool or dbus missing");
        return;
    }
    Crewnet crewnet(0);
    platform::ui::window::testing::VirtualDisplay display(800, 600);
    double hostReported = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        process::Process sheet(BM_SHARE_PROGRAM, {crewnet.file.string(), "--print-frames"});
        sheet.addEnvironment(display.environment());
        sheet.setStandardOutput(process::StandardStream::pipe());
        sheet.setStandardError(process::StandardStream::nullDevice());
        sheet.launch();
        std::string first;
        while (auto line = sheet.readStandardOutputLine()) {
            if (line->rfind("frame 1 ", 0) == 0) {
                first = *line;
                break;
            }
        }
        const auto shown = Clock::now();
        if (first.empty()) {
            state.SkipWithError("bm-share showed no frame");
            break;
        }
        hostReported += std::stod(first.substr(8));
        state.SetIterationTime(std::chrono::duration<double>(shown - started).count());
        sheet.sendSignal(SIGTERM);
        sheet.waitUntilExit();
    }
    // The same as the extension itself measured it, from its start.
    state.counters["extension_ms"] =
        benchmark::Counter(hostReported, benchmark::Counter::kAvgIterations);
}

// A sheet listing 5,000 devices, its search bar shown, painted into an image as a window does.
struct SearchSheet {
    Crewnet crewnet{kDevices};
    std::shared_ptr<SkiffManager> manager;
    std::unique_ptr<ViewHarness> inspector;
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 960);

    SearchSheet() {
        auto item = std::make_shared<platform::extensionkit::NSExtensionItem>();
        item->attachments = std::vector<std::shared_ptr<platform::extensionkit::NSItemProvider>>{
            platform::extensionkit::NSItemProvider::forFile(crewnet.file)};
        auto context = std::make_shared<platform::extensionkit::NSExtensionContext>(
            std::vector<std::any>{item});
        auto made = std::make_shared<std::shared_ptr<SkiffManager>>();
        concurrency::detach(concurrency::mainExecutor(),
                            [made, context]() -> boost::asio::awaitable<void> {
                                *made = co_await SkiffManager::create(
                                    context, LocalAPIClientImpl::shared());
                            });
        {
            ViewHarness boot(EmptyView(), Size{1, 1});
            boot.pumpUntil([made] { return *made != nullptr; }, 30);
        }
        manager = *made;
        inspector = std::make_unique<ViewHarness>(View(SkiffView(manager)), Size{400, 480});
        inspector->pumpUntil(
            [this] {
                return manager->viewModel->setupState->stateCase() != SkiffSetupState::Case::inprogress;
            },
            60);
        inspector->advance(1);
        inspector->find(bySymbol("magnifyingglass")).tap();
        inspector->advance(1);
        inspector->find(byType("TextField")).tap();
        cairo_surface_set_device_scale(frame, 2, 2);
        // The sheet as the window shows it before the first key: drawn, its animations over.
        settle();
    }
    ~SearchSheet() { cairo_surface_destroy(frame); }

    // The key's text goes in, the refresh it starts runs, and the frame is painted.
    void type(const std::string& text) {
        inspector->host().commitText(text);
        inspector->pumpUntil([] { return SkiffView::refreshesInFlight() == 0; }, 30);
        paint();
    }
    void backspace() {
        inspector->host().key(KeyEvent{.key = "BackSpace"});
        inspector->pumpUntil([] { return SkiffView::refreshesInFlight() == 0; }, 30);
        paint();
    }
    // What a frame leaves for after it (the rows it dropped are freed then) runs, as the main
    // loop runs it between two keystrokes, so that the next key does not pay for this one's; and
    // the time between two keys passes, in which any animation a key started ends and is drawn.
    void settle() {
        inspector->pump();
        inspector->advance(1);
        paint();
        inspector->pump();
    }
    void paint() {
        cairo_t* cr = cairo_create(frame);
        inspector->host().draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(frame);
    }
};

SearchSheet& searchSheet() {
    static SearchSheet sheet;
    return sheet;
}

// The measured key, in a function of its own so that an instruction counter can be limited to
// it (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measuredKey*').
[[gnu::noinline]] void measuredKey(SearchSheet& sheet, const std::string& key) {
    sheet.type(key);
    benchmark::ClobberMemory();  // no tail call, so that the counter sees the function return
}

// What the key left for after its frame, also in a function of its own.
[[gnu::noinline]] void afterFrame(SearchSheet& sheet) {
    sheet.inspector->pump();
    benchmark::ClobberMemory();
}

// `prefix` is typed once; each iteration types `key` and then takes it back (not measured).
// "bodies": the view bodies one key ran before its frame; "after_ms": what the main actor does
// once the frame is built (the rows it removed freed, the bodies off the screen run), until idle.
void BM_SearchKeystrokeToFrame(benchmark::State& state, std::string prefix, std::string key) {
    auto& sheet = searchSheet();
    if (!prefix.empty()) sheet.type(prefix);
    sheet.settle();
    double bodies = 0;
    double after = 0;
    for (auto _ : state) {
        const auto evaluated = sheet.inspector->graph().bodyEvaluations();
        const auto started = Clock::now();
        measuredKey(sheet, key);
        const auto drawn = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(drawn - started).count());
        bodies += static_cast<double>(sheet.inspector->graph().bodyEvaluations() - evaluated);
        afterFrame(sheet);
        after += std::chrono::duration<double, std::milli>(Clock::now() - drawn).count();
        sheet.backspace();
        sheet.settle();
    }
    state.counters["bodies"] = benchmark::Counter(bodies, benchmark::Counter::kAvgIterations);
    state.counters["after_ms"] = benchmark::Counter(after, benchmark::Counter::kAvgIterations);
    for (std::size_t i = 0; i < prefix.size(); ++i) sheet.backspace();
    sheet.settle();
}

}  // namespace

BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
// The first key narrows 5,000 rows to the 2,084 with a "4"; then "device-4" (1,111 rows) and a
// "2" to 111 rows.
BENCHMARK_CAPTURE(BM_SearchKeystrokeToFrame, first_key, std::string(), std::string("4"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_SearchKeystrokeToFrame, narrowing_key, std::string("device-4"), std::string("2"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

BM_VIEW_BENCHMARK_MAIN()
