// Sending files: one session per send, one upload per file, each a child task.

#include <filesystem>
#include <system_error>

#include "backendlink/ErrorDescription.h"
#include "backendlink/LocalAPIClientImpl.h"
#include "platform/foundation/filemanager/TemporaryDirectory.h"
#include "core/logging/BMLog.h"
#include "platform/concurrency/Continuation.h"
#include "platform/concurrency/TaskGroup.h"

using platform::foundation::URL;

// An empty list creates no session and gives an empty map. Results arrive as uploads finish, not
// in list order, and a URL listed twice is uploaded twice but has one entry, holding the result
// taken last.
boost::asio::awaitable<std::unordered_map<URL, bool>> LocalAPIClientImpl::sendFiles(
    FileTarget target, std::vector<URL> files,
    std::shared_ptr<platform::net::URLSessionDelegate> delegate, bool cleanUpTemporaryFiles) {
    std::unordered_map<URL, bool> delivered;
    if (!files.empty()) {
        platform::net::URLSession session(std::move(delegate));
        {
            platform::concurrency::TaskGroup<std::pair<URL, bool>> group;
            // deliver takes its arguments by value, so each child coroutine owns its copies and
            // does not depend on this loop's variables.
            for (const URL& file : files)
                group.addTask(deliver(target, file, session));
            // The loop ends when the group has no results left. Each upload is thus over before
            // the session is invalidated and before the files are removed from disk.
            while (auto next = co_await group.next()) {
                delivered.insert_or_assign(std::move(next->first), next->second);
            }
        }
        // Lets the session release the delegate once its last callback has run.
        session.finishTasksAndInvalidate();
    }
    // Runs whatever the results were, so a temporary file whose upload failed is removed too.
    if (cleanUpTemporaryFiles) removeTemporaryFiles(files);
    co_return delivered;
}

// Turns every exception into a flag, so that one failing file does not disturb the others in the
// group. Status 409 gives true; status 500, a version mismatch or a transport error gives false.
boost::asio::awaitable<std::pair<URL, bool>> LocalAPIClientImpl::deliver(
    FileTarget target, URL file, platform::net::URLSession session) {
    bool ok = false;
    try {
        // The file is copied, not moved, because it is still needed as the key of the returned
        // pair.
        co_await sendFile(std::move(target), file, std::move(session));
        ok = true;
    } catch (const LocalAPIError& e) {
        // The device has the file already: as good as delivered.
        ok = e.errorCase() == LocalAPIError::Case::localAPIStatusError && e.status() == 409;
    } catch (...) {
        ok = false;
    }
    co_return std::pair<URL, bool>(std::move(file), ok);
}

// Bridges the callback-style upload to a coroutine: the completion handler validates the answer
// and resumes the continuation, and the co_await at the end returns or throws accordingly.
boost::asio::awaitable<void> LocalAPIClientImpl::sendFile(FileTarget target, URL file,
                                                          platform::net::URLSession session) {
    auto request = co_await makeRequest(LocalAPIEndpoint::filePut,
                                        target.Node.StableID + "/" + file.lastPathComponent(),
                                        HTTPMethod::put, std::nullopt, std::nullopt);
    // The completion may come after a cancelled caller has gone: keep the client until then.
    std::shared_ptr<LocalAPIClientImpl> keep = weak_from_this().lock();
    // keep is null when no shared_ptr owns the client, so calls go through the plain pointer,
    // which works in both cases. In the unowned case the caller must keep the client alive until
    // the completion has run.
    LocalAPIClientImpl* self = this;
    // Everything is captured by value, since the completion can run after this coroutine's frame
    // is gone.
    std::function<void(platform::concurrency::Continuation<void>)> upload =
        [self, keep, request, file,
         session](platform::concurrency::Continuation<void> continuation) {
            auto task = session.uploadTask(
                request, file,
                [self, keep, continuation](std::optional<std::vector<std::uint8_t>> data,
                                           std::optional<platform::net::HTTPURLResponse> response,
                                           std::optional<platform::net::URLError> error) {
                    std::exception_ptr failure;
                    try {
                        (void)self->validateResponse(data, response, error);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    // Resumed outside the catch block: this thread then holds no reference to
                    // the error while the waiter, on another thread, handles and frees it.
                    if (failure) {
                        BMLog::shared().error("error sending file: " + describeError(failure),
                                              LogTag::general);
                        // The return after this keeps a failed upload from reaching resume() as
                        // well; each path resumes the continuation exactly once, and a path that
                        // did not would leave the waiter suspended.
                        continuation.resumeThrowing(std::move(failure));
                        return;
                    }
                    continuation.resume();
                });
            task.resume();
        };
    co_await platform::concurrency::withContinuation<void>(std::move(upload));
}

// Both sides are standardized first, so that a path containing ".." is compared by where it leads.
// With "/tmp" as the directory, "/tmp/a.txt" is removed and "/tmp/../etc/x", which becomes
// "/etc/x", stays.
void LocalAPIClientImpl::removeTemporaryFiles(const std::vector<URL>& files) {
    const std::string temporary =
        URL::fileURLWithPath(platform::foundation::temporaryDirectory().string(), true).standardized().path();
    for (const URL& file : files) {
        const URL standardized = file.standardized();
        const std::string path = standardized.path();
        // The added slash keeps a sibling such as "/tmpfoo/a" from matching "/tmp", and the length
        // test spares the directory itself. This relies on path() giving the directory without a
        // trailing slash.
        if (path.size() > temporary.size() + 1 && path.starts_with(temporary + "/")) {
            std::error_code ignored;
            // Removes a directory with its contents. The error_code overload reports failure
            // without throwing, and the result is dropped, so one stubborn file does not stop the
            // loop.
            std::filesystem::remove_all(path, ignored);
        }
    }
}
