#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "backendlink/FileTarget.h"
#include "backendlink/LocalAPIClient.h"
#include "platform/foundation/url/URL.h"
#include "platform/net/URLSessionDelegate.h"
#include "platform/ui/observable/ObservableObject.h"
#include "platform/ui/observable/Published.h"
#include "share/send/SkiffSendStatus.h"

// Sends one share job (all its files) to one target when its row is tapped, turns the upload's
// byte counts into one progress value and publishes where the send stands. Everything but the
// session callback runs on the main actor. Make it with std::make_shared: the approval
// completion holds it weakly, a running send and its progress updates strongly.
class SkiffSender final : public platform::ui::ObservableObject,
                          public platform::net::URLSessionDelegate,
                          public std::enable_shared_from_this<SkiffSender> {
  public:
    // Talks to LocalAPIClientImpl::shared(); takes the files' total size once, now.
    SkiffSender(std::vector<platform::foundation::URL> files, FileTarget target);

    platform::ui::Published<SkiffSendStatus> sendStatus{*this, SkiffSendStatus::notSent()};
    std::shared_ptr<LocalAPIClient> localAPI;
    const std::vector<platform::foundation::URL> files;
    const FileTarget target;
    const std::int64_t bytesToTransfer;
    // Body bytes reported sent in the current send; main actor only.
    std::int64_t bytesTransferred = 0;

    // A tap: pending, then the completion is called with true on a later turn of the main
    // queue. Ignored while a send is pending or running.
    void scheduleSend(std::function<void(bool)> completion);
    // The completion a row hands to scheduleSend: it holds this sender weakly and starts the
    // send to `target` if the sender still exists by then.
    std::function<void(bool)> approvalCompletion(FileTarget target);
    // Not approved: rejected. Approved: sending from 0, and the send starts as a task of its
    // own on the main actor.
    void startSendAfterApproval(bool approved, FileTarget target);
    // Uploads every file and publishes sent (at least one arrived; the target is then recorded
    // as recently used) or failure naming the files that did not arrive.
    boost::asio::awaitable<void> performSend(FileTarget target);
    // The last path components, in the given order.
    static std::vector<std::string> fileNames(const std::vector<platform::foundation::URL>& urls);
    // Adds one report's bytes and publishes the capped share of the job's total.
    void applyUploadProgress(std::int64_t bytesSent);

    // On the session's queue: hands the report to the main actor, in report order.
    void didSendBodyData(const platform::net::URLSession& session,
                         const platform::net::URLSessionTask& task, std::int64_t bytesSent,
                         std::int64_t totalBytesSent,
                         std::int64_t totalBytesExpectedToSend) override;
};
