#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "backendlink/FileTarget.h"
#include "backendlink/LocalAPIClient.h"
#include "backendlink/XPCBridge.h"
#include "platform/concurrency/Actor.h"
#include "platform/extensionkit/NSExtensionContext.h"
#include "share/files/FileLoader.h"
#include "share/files/SkiffFile.h"
#include "share/send/SkiffSender.h"
#include "share/targets/SkiffSelectorViewModel.h"
#include "share/targets/SkiffSetupState.h"
#include "share/targets/SkiffTargetOwnership.h"
#include "share/targets/SkiffTargetSet.h"
#include "share/targets/SkiffTargetViewModel.h"

// The actor behind the share sheet: connects to the network extension, loads the shared items
// and the targets once, publishes them through its view model, answers search and the ownership
// filter, and keeps one sender per target for the life of the sheet.
//
// The actor is a strand of the shared pool. Its own state (extension context, sections, recent
// rows, loader) is touched only there; allFiles and senders only on the main actor, like
// everything the views observe. Held by std::shared_ptr: the set-up task holds the manager.
class SkiffManager : public std::enable_shared_from_this<SkiffManager> {
  public:
    using SetupState = SkiffSetupState;

    // The asynchronous initialiser; call it from the main actor. Returns once the connection
    // attempt is over; the set-up goes on in a task of its own.
    static boost::asio::awaitable<std::shared_ptr<SkiffManager>> create(
        std::shared_ptr<platform::extensionkit::NSExtensionContext> extensionContext,
        std::shared_ptr<LocalAPIClient> localAPI);

    SkiffManager(const SkiffManager&) = delete;
    SkiffManager& operator=(const SkiffManager&) = delete;

    // Actor state: read on the manager's actor (see actor()).
    const std::shared_ptr<platform::extensionkit::NSExtensionContext>& extensionContext() const {
        return extensionContext_;
    }
    const std::vector<SkiffTargetSet>& allTargets() const { return *allTargets_; }
    const std::vector<std::shared_ptr<SkiffTargetViewModel>>& allRecentTargets() const {
        return *allRecentTargets_;
    }
    const std::shared_ptr<FileLoader>& fileLoader() const { return fileLoader_; }
    const platform::concurrency::Actor& actor() const { return actor_; }

    // Started only by the initialiser; never throws.
    boost::asio::awaitable<void> setup();
    // Called only by setup; throw what failed.
    boost::asio::awaitable<void> loadTargets();
    boost::asio::awaitable<void> loadFiles();

    // Main actor.
    const std::vector<SkiffFile>& allFiles() const { return allFiles_; }
    const std::unordered_map<FileTarget, std::shared_ptr<SkiffSender>>& senders() const {
        return senders_;
    }
    // The target's sender, made on first use with the files loaded by then.
    std::shared_ptr<SkiffSender> sender(const FileTarget& target);

    // The search text as typed.
    boost::asio::awaitable<void> search(std::string text);
    boost::asio::awaitable<void> filter(SkiffTargetOwnership ownership);

    // The terms of a search text: trimmed of white space, lower-cased, split at white space,
    // empty pieces dropped. Empty for a text of white space only.
    static std::vector<std::string> searchTerms(const std::string& text);

    const std::shared_ptr<LocalAPIClient> localAPI;
    // Created on the main actor by the initialiser; the views observe it.
    const std::shared_ptr<SkiffSelectorViewModel> viewModel;
    const std::shared_ptr<XPCBridge> xpcBridge;

  private:
    SkiffManager(std::shared_ptr<platform::extensionkit::NSExtensionContext> extensionContext,
                 std::shared_ptr<LocalAPIClient> localAPI,
                 std::shared_ptr<SkiffSelectorViewModel> viewModel);

    // The initialiser's steps on the actor: connect, read the proxy, install the credential
    // fetcher, start the set-up.
    boost::asio::awaitable<void> connectAndStart();
    using Sections = std::vector<SkiffTargetSet>;
    using Rows = std::vector<std::shared_ptr<SkiffTargetViewModel>>;
    // The sections and recent rows as the actor holds them, handed to a main-actor step. The
    // lists are never changed in place (a load replaces them), so a step can share them
    // instead of copying thousands of targets per keystroke.
    struct Snapshot {
        std::shared_ptr<const Sections> allTargets;
        std::shared_ptr<const Rows> allRecentTargets;
        // Per section of allTargets: the targets of its rows, which a search's section carries.
        std::shared_ptr<const std::vector<SkiffTargetSet::Targets>> rowTargets;
    };
    // Main actor, one uninterrupted step each.
    void publishSearch(const Snapshot& lists, const std::vector<std::string>& terms);
    void publishFilter(const Snapshot& lists, const std::vector<SkiffTargetSet>& selection);

    platform::concurrency::Actor actor_;
    std::shared_ptr<platform::extensionkit::NSExtensionContext> extensionContext_;
    std::shared_ptr<const Sections> allTargets_ = std::make_shared<const Sections>();
    std::shared_ptr<const Rows> allRecentTargets_ = std::make_shared<const Rows>();
    std::shared_ptr<const std::vector<SkiffTargetSet::Targets>> rowTargets_ =
        std::make_shared<const std::vector<SkiffTargetSet::Targets>>();
    std::shared_ptr<FileLoader> fileLoader_;
    std::vector<SkiffFile> allFiles_;
    std::unordered_map<FileTarget, std::shared_ptr<SkiffSender>> senders_;
};
