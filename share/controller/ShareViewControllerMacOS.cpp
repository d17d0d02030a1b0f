#include "share/controller/ShareViewControllerMacOS.h"

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "backendlink/LocalAPIClientImpl.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Sleep.h"
#include "platform/concurrency/Task.h"
#include "platform/ui/inspect/ViewHarness.h"
#include "share/controller/AddSubviewPinnedToEdges.h"
#include "share/views/SkiffView.h"

namespace {

namespace concurrency = platform::concurrency;
namespace ui = platform::ui;
using boost::asio::awaitable;
using platform::extensionkit::ScriptError;
using platform::extensionkit::ScriptStep;

// Lets the main actor run what a click or keystroke scheduled, then brings the views up to date.
awaitable<void> letViewsUpdate(ui::ViewHost& host) {
    co_await boost::asio::post(concurrency::mainExecutor(), boost::asio::use_awaitable);
    host.update();
}

// The inspection interface's queries over the live sheet. Its inspector is made once, when the
// controller awakes: making one runs the main actor's queued work there and then, which later
// (inside a handler, after the sheet asked to stop) would undo the stop. Its link recorder is
// taken off again at once, so that links keep opening in the browser.
ui::ViewHarness& queries() {
    static ui::ViewHarness* inspector = [] {
        auto previous = ui::setOpenURLHandler({});
        auto* made = new ui::ViewHarness(ui::EmptyView(), ui::Size{0, 0});
        ui::setOpenURLHandler(previous);
        return made;
    }();
    return *inspector;
}

// Finds views of the live sheet; clicks and typing go to the sheet's own host, as the window's
// would.
std::optional<ui::Rect> findFrame(ui::ViewHost& host,
                                  const std::function<bool(const ui::InspectedView&)>& match) {
    ui::InspectedView root(queries(), host.graph().root());
    auto found = root.findAll(match);
    if (found.empty()) return std::nullopt;
    return found.front().frame();
}

void click(ui::ViewHost& host, ui::Point p) {
    host.pointerMove(p);
    host.pointerDown(p);
    host.pointerUp(p);
}

}  // namespace

ShareViewControllerMacOS::ShareViewControllerMacOS(std::optional<std::string> nibName,
                                                   std::optional<std::string> bundle)
    : NSViewController(std::move(nibName), std::move(bundle)) {}

std::optional<std::string> ShareViewControllerMacOS::nibName() const {
    return std::string("ShareViewController");
}

void ShareViewControllerMacOS::awakeFromNib() {
    (void)queries();
    // The superclass's awakeFromNib is not called. The task is not kept: it ends once the root
    // view is shown.
    auto self = std::static_pointer_cast<ShareViewControllerMacOS>(shared_from_this());
    concurrency::detach(
        concurrency::mainExecutor(), [self]() -> awaitable<void> { co_await self->start(); },
        concurrency::TaskPriority::userInitiated);
}

awaitable<void> ShareViewControllerMacOS::start() {
    auto context = extensionContext;
    std::shared_ptr<LocalAPIClient> localAPI = LocalAPIClientImpl::shared();
    auto manager = co_await SkiffManager::create(context, localAPI);
    manager_ = manager;
    recorder_ = std::make_unique<SheetModelRecorder>(*manager);
    auto hosting = std::make_shared<ui::NSHostingController>(ui::View(SkiffView(manager)));
    hosting->nibViewFrame = view()->bounds();
    hosting->view()->alphaValue = 1.0;
    addChildViewController(hosting);
    addSubviewPinnedToEdges(*view(), hosting->view());
}

std::shared_ptr<ui::NSHostingController> ShareViewControllerMacOS::hostingController() const {
    for (const auto& child : children()) {
        if (auto hosting = std::dynamic_pointer_cast<ui::NSHostingController>(child)) return hosting;
    }
    return nullptr;
}

bool ShareViewControllerMacOS::isBusy() const {
    auto hosting = hostingController();
    if (!hosting) return true;
    // Transitions still running count too: snapshots show the sheet at rest.
    if (hosting->hostingView().host().displayList().animating) return true;
    auto manager = manager_.lock();
    if (!manager) return false;
    if (manager->viewModel->setupState->stateCase() == SkiffSetupState::Case::inprogress) return true;
    if (SkiffView::refreshesInFlight() > 0) return true;
    for (const auto& [target, sender] : manager->senders()) {
        const auto c = sender->sendStatus->statusCase();
        if (c == SkiffSendStatus::Case::pending || c == SkiffSendStatus::Case::sending) return true;
    }
    return false;
}

std::string ShareViewControllerMacOS::describeViews() {
    auto hosting = hostingController();
    if (!hosting) return {};
    ui::ViewHost& host = hosting->hostingView().host();
    host.update();
    ui::InspectedView root(queries(), host.graph().root());
    std::string out;
    // Leaves and labelled views only: what a user can see or click.
    for (const auto& v : root.findAll([](const ui::InspectedView& v) {
             const std::string t = v.type();
             return t == "Text" || t == "Image" || t == "TextField" || t == "Button" ||
                    t == "ProgressView" || t == "Link" || v.accessibilityLabel().has_value();
         })) {
        const ui::Rect f = v.frame();
        nlohmann::ordered_json line{{"type", v.type()}, {"text", v.text()},
                                    {"symbol", v.symbolName()},
                                    {"label", v.accessibilityLabel().value_or("")},
                                    {"frame", {f.minX(), f.minY(), f.width(), f.height()}}};
        out += line.dump() + "\n";
    }
    return out;
}

std::string ShareViewControllerMacOS::describeModel() {
    auto manager = manager_.lock();
    if (!manager || !recorder_) throw ScriptError("the sheet is not shown");
    return recorder_->describeLine(*manager);
}

awaitable<void> ShareViewControllerMacOS::perform(const ScriptStep& step) {
    auto hosting = hostingController();
    auto manager = manager_.lock();
    if (!hosting || !manager) throw ScriptError("the sheet is not shown");
    ui::ViewHost& host = hosting->hostingView().host();
    host.update();
    // The rows shown now have their senders: a tap's whole road is recorded.
    if (recorder_) recorder_->watchNewSenders(*manager);
    auto middle = [](const ui::Rect& r) { return ui::Point{r.midX(), r.midY()}; };

    switch (step.kind) {
        case ScriptStep::Kind::search: {
            auto field = findFrame(host, ui::byType("TextField"));
            if (!field) {
                auto toggle = findFrame(host, ui::bySymbol("magnifyingglass"));
                if (!toggle) throw ScriptError("no search control");
                click(host, middle(*toggle));
                co_await letViewsUpdate(host);
                field = findFrame(host, ui::byType("TextField"));
            }
            if (!field) throw ScriptError("no search field: the sheet lists no devices");
            click(host, middle(*field));
            co_await letViewsUpdate(host);
            // Select what the field holds and type over it, as a user would.
            host.key(ui::KeyEvent{.key = "a", .control = true});
            host.commitText(step.value);
            co_await letViewsUpdate(host);
            break;
        }
        case ScriptStep::Kind::tapDevice: {
            auto row = findFrame(host, [&](const ui::InspectedView& v) {
                return v.type() == "Text" && v.text() == step.value;
            });
            if (!row) throw ScriptError("no device named " + step.value + " in the list");
            // Rows below the visible part of the list are scrolled into view first.
            const double bottom = host.size().height;
            if (row->midY() > bottom - 10 || row->midY() < 0) {
                auto list = findFrame(host, ui::byType("ScrollView"));
                if (list) {
                    host.scroll(middle(*list), 0, row->midY() - list->midY());
                    co_await letViewsUpdate(host);
                    row = findFrame(host, [&](const ui::InspectedView& v) {
                        return v.type() == "Text" && v.text() == step.value;
                    });
                }
            }
            if (!row) throw ScriptError("no device named " + step.value + " in the list");
            click(host, middle(*row));
            co_await letViewsUpdate(host);
            break;
        }
        case ScriptStep::Kind::openInfo: {
            auto info = findFrame(host, ui::bySymbol("info.circle"));
            if (!info) throw ScriptError("no info control");
            click(host, middle(*info));
            co_await letViewsUpdate(host);
            break;
        }
        case ScriptStep::Kind::done: {
            // An open popover takes the first click for itself: close it as a user would.
            if (!host.popovers().empty()) {
                host.key(ui::KeyEvent{.key = "Escape"});
                co_await letViewsUpdate(host);
            }
            auto done = findFrame(host, ui::byAccessibilityLabel(manager->viewModel->actionButtonText));
            if (!done) throw ScriptError("no Done control");
            click(host, middle(*done));
            co_await letViewsUpdate(host);
            // Done completes the request from a task of its own, on the manager's actor: the
            // step ends once it has (at most 10 s; the script's end then reports it incomplete).
            const auto context = manager->extensionContext();
            for (int waited = 0; context && !context->isCompleted() && waited < 1000; ++waited)
                co_await concurrency::sleepFor(std::chrono::milliseconds(10));
            break;
        }
        case ScriptStep::Kind::snapshot:
        case ScriptStep::Kind::printViews:
        case ScriptStep::Kind::printModel: break;
    }
}
