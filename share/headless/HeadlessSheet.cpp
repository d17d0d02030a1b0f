/*
 * Drives the share flow on the main context and prints the view model as it changes. A change
 * signal schedules one posted flush, which prints the parts whose text differs and then resumes
 * the waiters whose condition holds. run() and send() are written as straight sequences on top of
 * that: they park in waiters_ through waitUntil() or settle() and go on from a flush. The members
 * have no lock, so they must be touched on the main context only; work on the manager's own state
 * is sent to its actor instead.
 */
#include "share/headless/HeadlessSheet.h"

#include <boost/asio/post.hpp>

#include "backendlink/LocalAPIClientImpl.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/Runtime.h"
#include "share/headless/SheetSnapshot.h"

namespace {

namespace concurrency = platform::concurrency;
using boost::asio::awaitable;

// Failed states count as settled as well, so run() still has to test for complete.
bool settled(const SkiffSetupState& state) {
    return state.stateCase() != SkiffSetupState::Case::inprogress;
}

bool finished(const SkiffSendStatus& status) {
    const auto c = status.statusCase();
    return c == SkiffSendStatus::Case::sent || c == SkiffSendStatus::Case::failure ||
           c == SkiffSendStatus::Case::rejected;
}

// Every row the sheet could show, recent ones first, as the actor holds them.
awaitable<std::vector<std::shared_ptr<SkiffTargetViewModel>>> allRows(
    std::shared_ptr<SkiffManager> manager) {
    // Nothing removes duplicates: a device in both lists has two rows, with the recent one first.
    std::vector<std::shared_ptr<SkiffTargetViewModel>> rows = manager->allRecentTargets();
    for (const auto& section : manager->allTargets()) {
        rows.insert(rows.end(), section.targetViewModels.begin(), section.targetViewModels.end());
    }
    co_return rows;
}

// File names on Linux are any bytes; the lines are UTF-8 text, so bytes that are not UTF-8 are
// printed as U+FFFD (the file itself keeps its name).
std::string text(const nlohmann::ordered_json& line) {
    // An indent of -1 keeps the object on one line, and JSON escapes line breaks inside strings,
    // so one object is one line. The default error handler would throw on bytes that are not
    // UTF-8.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

void HeadlessSheet::printError(const std::string& message) {
    out_ << text(nlohmann::ordered_json{{"error", message}}) << std::endl;
}

void HeadlessSheet::close() {
    // There is no manager when the run failed before create() returned.
    if (manager_) manager_->xpcBridge->invalidate();
}

void HeadlessSheet::print(const std::string& key, const nlohmann::ordered_json& line) {
    std::string printed = text(line);
    // A key seen for the first time gets an empty string here. Dumped JSON is never empty, so the
    // first line for each key is printed.
    auto& last = printed_[key];
    if (last == printed) return;
    out_ << printed << std::endl;
    last = std::move(printed);
}

void HeadlessSheet::observe(platform::ui::ObservableObject& object) {
    // The callback holds this, so the connection is kept as a member and does not outlive the
    // sheet.
    connections_.emplace_back(object.objectWillChange().connect([this] { scheduleFlush(); }));
}

void HeadlessSheet::scheduleFlush() {
    // Several changes before the posted flush share that one flush.
    if (flushScheduled_) return;
    flushScheduled_ = true;
    // The change is announced before it is stored: look once the current step is over.
    boost::asio::post(concurrency::mainContext(), [this] { flush(); });
}

void HeadlessSheet::flush() {
    // Cleared first, so that a change made during this flush can schedule the next one.
    flushScheduled_ = false;
    if (manager_) {
        const auto& model = *manager_->viewModel;
        print("setupState", sheetsnapshot::setupState(model.setupState.get()));
        print("files", sheetsnapshot::files(model));
        print("sections", sheetsnapshot::sections(model));
        print("recent", sheetsnapshot::recent(model));
        print("nodeCounts", sheetsnapshot::nodeCounts(model));
    }
    if (sender_) print("send", sheetsnapshot::sendStatus(sendDevice_, sender_->sendStatus.get()));

    std::vector<Waiter> waiting;
    // A resumed coroutine may park again and append to waiters_, which would invalidate the loop's
    // iterators, so the loop walks a list of its own. Waiters that are not done yet go back.
    waiting.swap(waiters_);
    for (auto& waiter : waiting) {
        if (waiter.done()) {
            waiter.continuation.resume();
        } else {
            waiters_.push_back(std::move(waiter));
        }
    }
}

awaitable<void> HeadlessSheet::waitUntil(std::function<bool()> done) {
    // When the condition holds already, there may be no later change to cause the flush that would
    // wake the waiter.
    if (done()) co_return;
    std::function<void(concurrency::Continuation<void>)> park =
        [this, done](concurrency::Continuation<void> continuation) {
            waiters_.push_back(Waiter{done, std::move(continuation)});
        };
    co_await concurrency::withContinuation<void>(std::move(park));
}

awaitable<void> HeadlessSheet::settle() {
    // Holds at the next flush, which prints everything changed until now.
    std::function<void(concurrency::Continuation<void>)> park =
        [this](concurrency::Continuation<void> continuation) {
            // The condition is always true and the flush is requested here, so settle() returns
            // even when nothing changes.
            waiters_.push_back(Waiter{[] { return true; }, std::move(continuation)});
            scheduleFlush();
        };
    co_await concurrency::withContinuation<void>(std::move(park));
}

awaitable<int> HeadlessSheet::run(
    HeadlessOptions options, std::shared_ptr<platform::extensionkit::NSExtensionContext> context) {
    std::shared_ptr<LocalAPIClient> client = LocalAPIClientImpl::shared();
    manager_ = co_await SkiffManager::create(std::move(context), client);
    observe(*manager_->viewModel);
    // Called directly, because no signal announces the state the model starts with.
    flush();

    auto model = manager_->viewModel;
    std::function<bool()> setUp = [model] { return settled(model->setupState.get()); };
    co_await waitUntil(std::move(setUp));
    // waitUntil() may have returned without a flush, so the final state might not be printed yet.
    co_await settle();
    if (model->setupState->stateCase() != SkiffSetupState::Case::complete) co_return 1;

    for (const auto& text : options.searches) {
        co_await concurrency::runOn(manager_->actor().executor(), manager_->search(text));
        // Without this wait, the next search could replace the results before they were printed.
        co_await settle();
    }
    if (!options.sendTo) co_return 0;
    co_return co_await send(*options.sendTo);
}

awaitable<int> HeadlessSheet::send(const std::string& deviceName) {
    auto rows = co_await concurrency::runOn(manager_->actor().executor(), allRows(manager_));
    std::shared_ptr<SkiffTargetViewModel> chosen;
    for (const auto& row : rows) {
        // The match is exact, upper and lower case included, and the first row wins.
        if (row->rawDeviceName == deviceName) {
            chosen = row;
            break;
        }
    }
    if (!chosen) {
        printError("no device named " + deviceName);
        co_return 1;
    }
    // As the row's tap does.
    sendDevice_ = deviceName;
    sender_ = manager_->sender(chosen->target);
    observe(*sender_);
    sender_->scheduleSend(sender_->approvalCompletion(chosen->target));
    auto sender = sender_;
    std::function<bool()> done = [sender] { return finished(sender->sendStatus.get()); };
    co_await waitUntil(std::move(done));
    co_await settle();
    // Failure and rejection end the wait too, but only sent gives 0.
    co_return sender->sendStatus->statusCase() == SkiffSendStatus::Case::sent ? 0 : 1;
}
