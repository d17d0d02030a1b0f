/*
 * Runs an extension as an ordinary process. NSExtensionMain parses the options, looks up the
 * principal class in the registry and builds the request, ending with status 2 if one of these
 * fails, before a window exists. From then on one HostRun carries the request: its coroutine run()
 * sets up controller and window on the main actor and plays the steps. Completion of the request,
 * closing of the window and the end of a script meet in finish(), where the first to arrive
 * decides the status and stops the main loop. NSExtensionMain then reads that status and joins the
 * pool before the HostRun goes away.
 */
#include "platform/extensionkit/host/NSExtensionMain.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Sleep.h"
#include "platform/concurrency/Task.h"
#include "platform/extensionkit/host/ExtensionHostOptions.h"
#include "platform/extensionkit/host/PrincipalClass.h"
#include "platform/extensionkit/host/ShareRequest.h"
#include "platform/foundation/bundle/Bundle.h"
#include "platform/ui/appkit/NSWindow.h"
#include "platform/ui/window/Window.h"

namespace platform::extensionkit {

namespace {

namespace concurrency = platform::concurrency;
namespace ui = platform::ui;
using boost::asio::awaitable;
using Clock = std::chrono::steady_clock;

// Taken during static initialisation, so printed frame times count from process start-up, not from
// the opening of the window.
const Clock::time_point hostStarted = Clock::now();

// Empty when the dictionary or the key is absent or the value is not a string; NSExtensionMain
// then finds no factory and leaves the name out of its message.
std::string principalClassName(const foundation::Bundle& bundle) {
    const auto* extension = bundle.objectForInfoDictionaryKey("NSExtension");
    if (!extension) return {};
    const auto* name = extension->find("NSExtensionPrincipalClass");
    return name && name->string() ? *name->string() : std::string();
}

// The display name is tried first; a value that is not a string counts as absent.
std::string windowTitle(const foundation::Bundle& bundle) {
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (const auto* v = bundle.objectForInfoDictionaryKey(key); v && v->string()) {
            return *v->string();
        }
    }
    return "Share";
}

// One run of the extension for one request; lives on the main actor.
class HostRun : public std::enable_shared_from_this<HostRun> {
  public:
    HostRun(ExtensionHostOptions options, PrincipalClassFactory factory, std::string title)
        : options_(std::move(options)), factory_(std::move(factory)), title_(std::move(title)) {}

    // Read by NSExtensionMain once the main loop has stopped. It starts as failure, so a loop that
    // stops without finish() does not report success.
    int status = 1;

    // Before the main actor runs: throws ShareRequestError.
    void makeRequest() {
        // Needs a shared_ptr owner already, hence make_shared in NSExtensionMain. The hook holds a
        // weak pointer because this object owns the context; a strong one stored there would form
        // a cycle.
        std::weak_ptr<HostRun> weak = weak_from_this();
        context_ = makeShareRequest(options_, [weak](const std::vector<std::any>&) {
            // On the completing thread: the rest happens on the main actor.
            boost::asio::post(concurrency::mainContext(), [weak] {
                if (auto self = weak.lock()) self->finish(0);
            });
        });
    }

    awaitable<void> run() {
        // Keeps the object alive across the suspensions below, whatever happens to the caller's
        // pointer.
        auto self = shared_from_this();
        controller_ = factory_();
        // The context goes in before awakeFromNib and view(), so the controller can already read
        // its request in both. It is null for a run without context.
        controller_->extensionContext = context_;
        controller_->awakeFromNib();
        auto view = controller_->view();
        view->setFrame(controller_->nibViewFrame);

        // Without a display the run behaves as if headless had been asked for: the script branch
        // below is taken and ends the run.
        const bool windowed = !options_.headless && ui::window::Window::displayAvailable();
        if (windowed) {
            window_ = std::make_unique<ui::NSWindow>(title_, view, concurrency::mainExecutor());
            std::weak_ptr<HostRun> weak = self;
            // Closing before completion gives status 1. After a completion finish() has already
            // run, and this call changes nothing.
            window_->setClosedHandler([weak] {
                if (auto s = weak.lock()) s->finish(1);
            });
            const char* dump = std::getenv("BM_SHARE_VIEW_DUMP");
            // An unset variable becomes an empty string, which turns dumping off; std::string must
            // not be built from a null pointer.
            std::string dumpFile = dump ? dump : "";
            const bool printFrames = options_.printFrames;
            // The handler copies what it needs and holds the run weakly, since the run owns the
            // window. Times are printed right in the handler, but a dump asks the controller for
            // its views and is therefore posted to the main context.
            window_->setFramePresentedHandler([printFrames, dumpFile, weak](std::uint64_t n) {
                if (printFrames) {
                    const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - hostStarted);
                    std::cout << "frame " << n << " " << ms.count() << std::endl;
                }
                if (!dumpFile.empty()) {
                    boost::asio::post(concurrency::mainContext(), [weak, dumpFile] {
                        if (auto s = weak.lock()) s->dumpViews(dumpFile);
                    });
                }
            });
            window_->makeKeyAndOrderFront();
        }

        // A window without steps skips this: run() returns and the sheet stays open until the
        // request completes or the window closes. Headless without steps still enters, to let the
        // extension settle and then end the run.
        if (!options_.steps.empty() || !windowed) {
            // Null when the controller offers no scripting. Snapshots still work then, as they
            // need just the view; another kind of step throws and ends the run with status 1.
            auto* scriptable = dynamic_cast<ScriptablePrincipal*>(controller_.get());
            try {
                // Lets the initial loading finish, so that the first step meets a ready sheet.
                co_await settle(scriptable);
                for (const auto& step : options_.steps) {
                    // The previous step may have completed the request, or the window may have
                    // closed during a wait; the remaining steps are then dropped.
                    if (finished_) co_return;
                    if (step.kind == ScriptStep::Kind::snapshot) {
                        ui::writePNG(*view, step.value, options_.scale, appearance());
                        continue;
                    }
                    if (!scriptable) throw ScriptError("the extension takes no scripted steps");
                    if (step.kind == ScriptStep::Kind::printViews) {
                        std::cout << scriptable->describeViews() << std::flush;
                        continue;
                    }
                    if (step.kind == ScriptStep::Kind::printModel) {
                        std::cout << scriptable->describeModel() << std::endl;
                        continue;
                    }
                    co_await scriptable->perform(step);
                    co_await settle(scriptable);
                }
            } catch (const std::exception& e) {
                std::cerr << "bm-share: " << e.what() << std::endl;
                finish(1);
                co_return;
            }
            // Headless, the sheet ends with its steps; a window stays until it is closed.
            if (!windowed) finish(context_ && context_->isCompleted() ? 0 : 1);
        }
    }

    // What the window shows, for tests: written beside and renamed over, so a reader never
    // sees half of it; not synced, as it is only read while the sheet runs.
    void dumpViews(const std::string& file) {
        auto* scriptable = dynamic_cast<ScriptablePrincipal*>(controller_.get());
        if (!scriptable) return;
        const std::string temporary = file + ".new";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << scriptable->describeViews();
            if (!out) return;
        }
        // With an error code a failed rename does not throw; the earlier dump stays in place until
        // a later frame replaces it.
        std::error_code ec;
        std::filesystem::rename(temporary, file, ec);
    }

  private:
    ui::window::ColorScheme appearance() const {
        return options_.appearance == ExtensionHostOptions::Appearance::dark
                   ? ui::window::ColorScheme::dark
                   : ui::window::ColorScheme::light;
    }

    // Waits until the extension has been idle for two looks in a row.
    awaitable<void> settle(ScriptablePrincipal* scriptable) {
        // Nothing can be asked of a controller without scripting, so there is no wait at all.
        if (!scriptable) co_return;
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        // One idle look may fall in a gap between two pieces of work, so a busy look resets the
        // count. Looks of idle, busy, idle, idle count 1, 0, 1, 2 and end after four sleeps, about
        // 40 ms; the shortest wait is two.
        int idle = 0;
        while (idle < 2) {
            co_await concurrency::sleepFor(std::chrono::milliseconds(10));
            idle = scriptable->isBusy() ? 0 : idle + 1;
            if (Clock::now() > deadline) throw ScriptError("the sheet did not settle in 120 s");
        }
    }

    // Runs on the main actor, so finished_ needs no lock. The first call fixes the status: a
    // window closed after finish(0) cannot turn it into 1.
    void finish(int result) {
        if (finished_) return;
        finished_ = true;
        status = result;
        if (window_) {
            // Removed first, so that this close is not reported back as the user closing the
            // sheet.
            window_->setClosedHandler({});
            window_->close();
        }
        // Lets runMain() in NSExtensionMain return, after which the status is read.
        concurrency::stopMain();
    }

    ExtensionHostOptions options_;
    PrincipalClassFactory factory_;
    std::string title_;
    // Set by makeRequest() before the main loop starts; stays null for a run without context.
    std::shared_ptr<NSExtensionContext> context_;
    std::shared_ptr<ui::NSViewController> controller_;
    // Null when headless or without a display.
    std::unique_ptr<ui::NSWindow> window_;
    bool finished_ = false;
};

}  // namespace

int NSExtensionMain(int argc, char** argv) {
    ExtensionHostOptions options;
    try {
        // Leaves out argv[0], the program's name.
        options = ExtensionHostOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ExtensionHostOptions::UsageError& e) {
        std::cerr << "bm-share: " << e.what() << "\n" << ExtensionHostOptions::usage();
        return 2;
    }
    if (options.help) {
        std::cout << ExtensionHostOptions::usage();
        return 0;
    }
    const auto& bundle = foundation::Bundle::main();
    const std::string name = principalClassName(bundle);
    auto factory = principalClassFactory(name);
    if (!factory) {
        std::cerr << "bm-share: the extension at " << bundle.bundlePath().string()
                  << " has no principal class" << (name.empty() ? "" : " " + name) << "\n";
        return 2;
    }
    auto run = std::make_shared<HostRun>(std::move(options), std::move(factory), windowTitle(bundle));
    try {
        // Done before the main loop starts, so a missing file is reported with status 2 and no
        // window appears.
        run->makeRequest();
    } catch (const ShareRequestError& e) {
        std::cerr << "bm-share: " << e.what() << "\n";
        return 2;
    }
    // The end of this coroutine does not end the process: with a window it may return early, and
    // the loop goes on until finish() stops it.
    concurrency::detach(concurrency::mainExecutor(), [run]() -> awaitable<void> { co_await run->run(); });
    concurrency::runMain();
    const int status = run->status;
    // No handler may run on a pool thread while the extension's objects and the process's go
    // away: stop and join the pool before anything is destroyed.
    concurrency::shutdown();
    return status;
}

}  // namespace platform::extensionkit
