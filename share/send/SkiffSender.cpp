/*
 * Runs one job as a chain of states in `sendStatus`: scheduleSend sets pending, the completion
 * leads to startSendAfterApproval, and performSend ends with sent or failure. While the upload
 * runs, byte reports arrive in didSendBodyData on another queue and are posted to the main actor,
 * where applyUploadProgress turns them into sending values. The counter and the status are thus
 * changed on the main actor alone and need no lock.
 */
#include "share/send/SkiffSender.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include <boost/asio/post.hpp>

#include "backendlink/LocalAPIClientImpl.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/DispatchQueue.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Task.h"
#include "platform/foundation/localization/Localization.h"
#include "platform/foundation/localization/StringFormat.h"
#include "share/files/FileUtilImpl.h"
#include "share/targets/SkiffUsageTracker.h"

using platform::foundation::URL;

namespace {

// The separator goes before each name but the first: {"a", "b"} gives "a, b", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& names, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += separator;
        out += names[i];
    }
    return out;
}

}  // namespace

// The parameter `files` is already moved from when the size is taken, hence `this->files`. This
// relies on the header declaring `files` before `bytesToTransfer`, since members are initialised
// in declaration order.
SkiffSender::SkiffSender(std::vector<URL> files, FileTarget target)
    : localAPI(LocalAPIClientImpl::shared()),
      files(std::move(files)),
      target(std::move(target)),
      bytesToTransfer(static_cast<std::int64_t>(FileUtilImpl::totalSize(this->files))) {}

void SkiffSender::scheduleSend(std::function<void(bool)> completion) {
    // A send already asked for or running is not started a second time.
    const auto current = sendStatus->statusCase();
    if (current == SkiffSendStatus::Case::pending || current == SkiffSendStatus::Case::sending) {
        return;
    }
    // Set before the completion is queued, so a second tap in the same turn already finds pending
    // and is dropped.
    sendStatus = SkiffSendStatus::pending();
    platform::concurrency::DispatchQueue::main().asyncAfter(
        std::chrono::steady_clock::duration::zero(),
        [completion = std::move(completion)] { completion(true); });
}

std::function<void(bool)> SkiffSender::approvalCompletion(FileTarget target) {
    return [weak = weak_from_this(), target = std::move(target)](bool approved) {
        if (const auto sender = weak.lock()) sender->startSendAfterApproval(approved, target);
    };
}

void SkiffSender::startSendAfterApproval(bool approved, FileTarget target) {
    if (!approved) {
        sendStatus = SkiffSendStatus::rejected();
        return;
    }
    // Each send counts its own bytes, so that a repeated send shows its own progress.
    bytesTransferred = 0;
    // Published before the task is started, so 0 comes ahead of any report. For a job of empty
    // files it stays the only progress value.
    sendStatus = SkiffSendStatus::sending(0.0);
    // The task keeps the sender until the send has ended; nothing cancels it.
    std::function<boost::asio::awaitable<void>()> send = [self = shared_from_this(),
                                                          target = std::move(target)]() {
        return self->performSend(target);
    };
    platform::concurrency::detach(platform::concurrency::mainExecutor(), std::move(send));
}

boost::asio::awaitable<void> SkiffSender::performSend(FileTarget target) {
    std::shared_ptr<platform::net::URLSessionDelegate> delegate = shared_from_this();
    const std::unordered_map<URL, bool> delivered =
        co_await localAPI->sendFiles(target, files, std::move(delegate), false);
    co_await platform::concurrency::hopToMain();

    std::vector<URL> failed;
    for (const auto& [url, arrived] : delivered) {
        if (!arrived) failed.push_back(url);
    }
    // Also true for a job without files (0 == 0), which therefore ends as a failure with an empty
    // name list, not as "0 of 0 sent".
    if (failed.size() == files.size()) {
        const std::string format =
            platform::foundation::NSLocalizedString("SkiffErrorFailedToTransferAllFiles %@");
        sendStatus = SkiffSendStatus::failure(
            platform::foundation::stringWithFormat(format, {joined(fileNames(failed), ", ")}));
        co_return;
    }
    const int of = static_cast<int>(files.size());
    // With three files and one failed this gives sent(2, 3).
    sendStatus = SkiffSendStatus::sent(of - static_cast<int>(failed.size()), of);
    SkiffUsageTracker::shared().markUsed(target.Node.StableID);
}

std::vector<std::string> SkiffSender::fileNames(const std::vector<URL>& urls) {
    std::vector<std::string> names;
    names.reserve(urls.size());
    for (const URL& url : urls)
        names.push_back(url.lastPathComponent());
    return names;
}

void SkiffSender::applyUploadProgress(std::int64_t bytesSent) {
    bytesTransferred += bytesSent;
    // A total of zero would divide by zero, so such a job publishes no share. With a total of
    // 1000, 250 bytes give 0.25 and 1200 are capped to 1.
    if (bytesToTransfer > 0) {
        const double share =
            static_cast<double>(bytesTransferred) / static_cast<double>(bytesToTransfer);
        sendStatus = SkiffSendStatus::sending(std::min(share, 1.0));
    }
}

void SkiffSender::didSendBodyData(const platform::net::URLSession&,
                                  const platform::net::URLSessionTask&, std::int64_t bytesSent,
                                  std::int64_t, std::int64_t) {
    // Posted at once from this serial queue, so the main actor applies reports in their order.
    boost::asio::post(platform::concurrency::mainContext(), [self = shared_from_this(), bytesSent] {
        self->applyUploadProgress(bytesSent);
    });
}
