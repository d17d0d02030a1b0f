// Grouping targets into sections and one search keystroke, over 5,000 targets. Run by hand from
// an optimised build; a keystroke should stay well within one frame (16 ms).

#include <benchmark/benchmark.h>

#include <any>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "backendlink/LocalAPIClientImpl.h"
#include "core/model/Coding.h"
#include "platform/concurrency/Runtime.h"
#include "platform/extensionkit/NSExtensionItem.h"
#include "platform/extensionkit/NSItemProvider.h"
#include "share/bench/BenchDevices.h"
#include "share/manager/SkiffManager.h"
#include "share/targets/SkiffTargetSet.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace concurrency = platform::concurrency;
using nlohmann::json;

// Used both to build the data and as the item count per iteration, so the reported items per
// second are targets handled per second.
constexpr int kTargets = 5000;
constexpr std::int64_t kSelf = 1001;

// Builds only the three owner fields that the targets below carry.
json user(std::int64_t id, const std::string& display, const std::string& login) {
    return {{"ID", id}, {"DisplayName", display}, {"LoginName", login}};
}

// benchDevice derives the ID and StableID from `i`, so nodes built with different `i` stay
// distinct even though the addresses repeat after 750 devices.
json node(int i, std::int64_t userID) { return sharebench::benchDevice(i, userID); }

// 5,000 targets of every kind: own devices, tagged ones and those twenty other users share.
std::vector<FileTarget> mixedTargets() {
    // The last digit of `i` picks the kind: 0 is tagged (500 targets), 1 to 3 belong to another
    // user (1,500), and 4 to 9 stay the user's own (3,000).
    std::vector<FileTarget> targets;
    const json tagged = user(2000, "Tagged Devices", "tagged-devices");
    for (int i = 0; i < kTargets; ++i) {
        json n = node(i, kSelf);
        json owner = user(kSelf, "Ada Example", "ada@example.com");
        if (i % 10 == 0) {
            owner = tagged;
        } else if (i % 10 < 4) {
            // For i = 13 this gives user 3013, "User 13" with login "u13". The node's User and
            // Sharer must carry the same ID as the owner object.
            const std::int64_t other = 3000 + i % 20;
            n["User"] = other;
            n["Sharer"] = other;
            owner = user(other, "User " + std::to_string(i % 20), "u" + std::to_string(i % 20));
        }
        json target = {{"Node", n}, {"PeerAPIURL", "http://device:41641"}, {"owner", owner}};
        // Each target goes through JSON text and the model's decoder, so the benchmark groups
        // decoded FileTarget values, not hand-filled ones.
        targets.push_back(model::decodeDocument<FileTarget>(target.dump()));
    }
    return targets;
}

// Runs `body` on the main actor and blocks the calling thread until it ends; get() returns its
// result or rethrows its exception. Calling it from the main actor's own thread would deadlock,
// since that thread would wait for work only it can run. It also needs runMain() to be running on
// another thread.
template <class T>
T onMain(boost::asio::awaitable<T> body) {
    return boost::asio::co_spawn(concurrency::mainExecutor(), std::move(body),
                                 boost::asio::use_future)
        .get();
}

// Takes a pointer that the coroutine frame copies; the vector itself must outlive the run, which
// holds because onMain blocks until the coroutine is done. Returning just the size means the sets
// are destroyed inside the timed work.
boost::asio::awaitable<std::size_t> group(const std::vector<FileTarget>* targets) {
    co_return SkiffTargetSet::makeTargetSets(*targets).size();
}

void BM_MakeTargetSets(benchmark::State& state) {
    // Built before the loop, so decoding 5,000 targets is not timed. The loop does include the hop
    // to the main actor and back.
    const auto targets = mixedTargets();
    for (auto _ : state) {
        benchmark::DoNotOptimize(onMain(group(&targets)));
    }
    state.SetItemsProcessed(state.iterations() * kTargets);
}

// A manager set up against a stand-in whose user owns 5,000 devices.
struct SearchFixture {
    bmtest::TemporaryDirectory dir{"bm-share-bench"};
    std::unique_ptr<netexttest::NetextProcess> netext;
    std::shared_ptr<SkiffManager> manager;

    SearchFixture() {
        ::setenv("BM_PREFERENCES_DIR", (dir.path() / "prefs").c_str(), 1);
        ::setenv("BM_TMPDIR", (dir.path() / "tmp").c_str(), 1);
        json demo = json::parse(
            platform::process::runToCompletion(BM_NETEXT_PROGRAM, {"--print-demo"}).standardOutput);
        json devices = json::array();
        for (int i = 0; i < kTargets; ++i)
            devices.push_back({{"Node", node(i, kSelf)}});
        demo["devices"] = devices;
        // The file must be written before the process below is started with its path.
        bmtest::writeFile(dir.path() / "crewnet.json", demo.dump());
        netext = std::make_unique<netexttest::NetextProcess>(std::vector<std::string>{
            "--inbox", (dir.path() / "inbox").string(), (dir.path() / "crewnet.json").string()});

        bmtest::writeFile(dir.path() / "a.txt", "a");
        auto item = std::make_shared<platform::extensionkit::NSExtensionItem>();
        item->attachments = std::vector<std::shared_ptr<platform::extensionkit::NSItemProvider>>{
            platform::extensionkit::NSItemProvider::forFile(dir.path() / "a.txt")};
        auto context = std::make_shared<platform::extensionkit::NSExtensionContext>(
            std::vector<std::any>{item});
        // Creation may return while set-up is still in progress, hence the polling that follows.
        // The searches must not be timed until the state is complete.
        manager = onMain(SkiffManager::create(context, LocalAPIClientImpl::shared()));
        while (stateCase() == SkiffSetupState::Case::inprogress)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A state that is neither in progress nor complete ends the fixture here, so no benchmark
        // measures a search over a failed set-up.
        if (stateCase() != SkiffSetupState::Case::complete) {
            throw std::runtime_error("set-up failed");
        }
    }

    // Reads the state on the main actor while the benchmark thread waits. The lambda captures
    // nothing and takes the model as a parameter, because a coroutine keeps its parameters in its
    // frame but not its lambda's captures.
    SkiffSetupState::Case stateCase() {
        auto model = manager->viewModel;
        auto read = [](std::shared_ptr<SkiffSelectorViewModel> m)
            -> boost::asio::awaitable<SkiffSetupState::Case> {
            co_return m->setupState->stateCase();
        };
        return onMain(read(model));
    }
};

// Built on first use and shared by the search benchmarks, so the set-up runs once, and not at all
// if none of them is selected.
SearchFixture& searchFixture() {
    static SearchFixture fixture;
    return fixture;
}

// Runs the search on the manager's own actor, not the main one, and waits until that coroutine
// finishes. The fixture is fetched before the loop, which keeps set-up out of the timing.
void BM_SearchKeystroke(benchmark::State& state, std::string text) {
    auto& fixture = searchFixture();
    for (auto _ : state) {
        boost::asio::co_spawn(fixture.manager->actor().executor(), fixture.manager->search(text),
                              boost::asio::use_future)
            .get();
    }
    state.SetItemsProcessed(state.iterations() * kTargets);
}

}  // namespace

// Real time is needed because the work runs on other threads; the benchmark thread's CPU time
// would mostly show it waiting.
BENCHMARK(BM_MakeTargetSets)->Unit(benchmark::kMillisecond)->UseRealTime();
// One term matching a fifth of the rows, one matching every row, two terms, one matching none.
BENCHMARK_CAPTURE(BM_SearchKeystroke, mac, std::string("mac"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchKeystroke, device, std::string("device"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Of the generated names, 111 contain "device-42" (42, 420 to 429 and 4200 to 4299), and 22 of
// those are linux devices, where i % 5 is 1.
BENCHMARK_CAPTURE(BM_SearchKeystroke, two_terms, std::string("device-42 linux"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchKeystroke, nothing, std::string("zebra"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The main actor's thread has to be up before any benchmark runs, because onMain blocks until that
// thread has done the work.
int main(int argc, char** argv) {
    // The main actor runs on a thread of its own; the benchmark thread hands it the work.
    std::thread mainActor([] { concurrency::runMain(); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The main actor is stopped before the join, which waits for runMain() to return; the rest of
    // the runtime is shut down after that thread has ended.
    concurrency::stopMain();
    mainActor.join();
    concurrency::shutdown();
    return 0;
}
