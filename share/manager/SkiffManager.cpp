/*
 * Carries a share sheet from start-up to a list the user can search. The work alternates between
 * the manager's own actor, which waits on the extension and the loader and holds the section
 * lists, and short steps on the main actor, which write the view model. Start-up has a fixed
 * order: connect, install credentials, load files, load targets, then report the end state. Later
 * searches and filters take a snapshot of the lists on the actor and publish it in one main-actor
 * step, so views don't see a half-updated result.
 */
#include "share/manager/SkiffManager.h"

#include <map>
#include <utility>

#include "backendlink/ErrorDescription.h"
#include "backendlink/LocalAPIClientImpl.h"
#include "backendlink/XPCBridgeError.h"
#include "backendlink/XPCCredentialsFetcher.h"
#include "core/logging/BMLog.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Task.h"
#include "platform/foundation/text/CanonicalContains.h"
#include "platform/foundation/text/CaseMapping.h"
#include "platform/foundation/text/CharacterSet.h"
#include "share/files/FileLoadError.h"
#include "share/files/FileLoaderImpl.h"
#include "share/files/FileUtilImpl.h"
#include "share/targets/HighlightMatches.h"
#include "share/targets/SkiffUsageTracker.h"

namespace {

namespace concurrency = platform::concurrency;
using boost::asio::awaitable;

// What the credential fetcher waits for the network extension's answer.
constexpr std::uint64_t kCredentialsTimeoutNanos = 4'000'000'000;

// Takes the step by value so that it lives in the coroutine frame; a reference could dangle,
// because the body runs only once the awaitable is started.
awaitable<void> call(std::function<void()> step) {
    step();
    co_return;
}

// One uninterrupted step on the main actor.
awaitable<void> onMain(std::function<void()> step) {
    co_await concurrency::runOn(concurrency::mainExecutor(), call(std::move(step)));
}

template <class T>
awaitable<T> produce(std::function<T()> step) {
    co_return step();
}

// T can't be deduced from a bare lambda, which is why callers first store their step in a
// std::function with the result type spelled out.
template <class T>
awaitable<T> onMain(std::function<T()> step) {
    co_return co_await concurrency::runOn(concurrency::mainExecutor(), produce(std::move(step)));
}

// One matching term is enough, so "iphone server" finds both ada-iphone and ada-server. An empty
// term list matches nothing, which is why publishSearch handles that case before it gets here.
bool anyTermIn(const std::vector<std::string>& terms, const std::string& text) {
    for (const auto& term : terms) {
        if (platform::foundation::canonicalContains(text, term)) return true;
    }
    return false;
}

// A term in the row's lower-cased name or OS; the owner's name is the section's affair.
bool rowMatches(const std::vector<std::string>& terms, const SkiffTargetViewModel& row) {
    return anyTermIn(terms, row.searchedName) || anyTermIn(terms, row.searchedDescription);
}

}  // namespace

// The loader is built from this->localAPI because the parameter of the same name has already been
// moved from. That works because localAPI is declared before fileLoader_, and members are
// initialised in declaration order.
SkiffManager::SkiffManager(
    std::shared_ptr<platform::extensionkit::NSExtensionContext> extensionContext,
    std::shared_ptr<LocalAPIClient> localAPI, std::shared_ptr<SkiffSelectorViewModel> viewModel)
    : localAPI(std::move(localAPI)),
      viewModel(std::move(viewModel)),
      xpcBridge(XPCBridge::create()),
      extensionContext_(std::move(extensionContext)),
      fileLoader_(
          std::make_shared<FileLoaderImpl>(this->localAPI, std::make_shared<FileUtilImpl>())) {}

awaitable<std::shared_ptr<SkiffManager>> SkiffManager::create(
    std::shared_ptr<platform::extensionkit::NSExtensionContext> extensionContext,
    std::shared_ptr<LocalAPIClient> localAPI) {
    // The state is set to inprogress before the model leaves this step, so an observer finds a
    // running set-up from the start.
    std::function<std::shared_ptr<SkiffSelectorViewModel>()> makeViewModel = [] {
        auto model = std::make_shared<SkiffSelectorViewModel>(std::vector<SkiffFile>{});
        model->setupState = SkiffSetupState::inprogress();
        return model;
    };
    auto model = co_await onMain(std::move(makeViewModel));
    // The constructor is private, which rules out make_shared. The shared_ptr has to exist before
    // connectAndStart runs, since that calls shared_from_this.
    std::shared_ptr<SkiffManager> manager(
        new SkiffManager(std::move(extensionContext), std::move(localAPI), std::move(model)));
    co_await concurrency::runOn(manager->actor_.executor(), manager->connectAndStart());
    co_return manager;
}

// A failure here is reported through the view model instead of being thrown, so create still hands
// back a manager, whose state is then targetLoadingFailed and whose set-up is not started.
awaitable<void> SkiffManager::connectAndStart() {
    // C++ doesn't allow co_await inside a catch handler. The exception is therefore carried out of
    // the block and dealt with afterwards; setup uses the same pattern twice.
    std::exception_ptr failure;
    std::optional<platform::xpc::RemoteProxy> proxy;
    try {
        xpcBridge->connect();
        proxy = xpcBridge->currentNetExtProxy();
        // A missing proxy is turned into an exception so that it takes the same path as a failed
        // connect.
        if (!proxy) throw XPCBridgeError(XPCBridgeError::Case::noNetExtHandler);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        BMLog::shared().error(
            "No targets loaded. Failed to query backend for credentials: " + describeError(failure),
            LogTag::general);
        auto model = viewModel;
        // The published error is noNetExtHandler whatever went wrong; the actual cause appears
        // only in the log line above.
        std::function<void()> publish = [model] {
            model->setupState = SkiffSetupState::targetLoadingFailed(
                std::make_exception_ptr(XPCBridgeError(XPCBridgeError::Case::noNetExtHandler)));
        };
        co_await onMain(std::move(publish));
        co_return;
    }

    auto fetcher = std::make_shared<XPCCredentialsFetcher>(*proxy, kCredentialsTimeoutNanos);
    // The sheet hands in the shared client; a client of another kind finds its own credentials.
    std::function<void()> install =
        [fetcher, client = std::dynamic_pointer_cast<LocalAPIClientImpl>(localAPI)] {
            if (client) client->credentialFetcher = fetcher;
        };
    // Awaited before the set-up starts, because the loader fetches the targets through this same
    // client and needs the fetcher in place by then.
    co_await onMain(std::move(install));

    // The task holds the manager until the set-up is over; its handle is not kept.
    auto self = shared_from_this();
    // As a member coroutine, setup holds only a raw this pointer, so the captured self is what
    // ties the manager's lifetime to the task.
    std::function<awaitable<void>()> body = [self]() { return self->setup(); };
    concurrency::detach(actor_.executor(), std::move(body));
}

// Ends by publishing exactly one of three states: fileLoadingFailed, targetLoadingFailed or
// complete. Files come first, and if they fail the targets are not requested at all.
awaitable<void> SkiffManager::setup() {
    std::exception_ptr filesFailed;
    try {
        co_await loadFiles();
    } catch (...) {
        filesFailed = std::current_exception();
    }
    auto model = viewModel;
    if (filesFailed) {
        std::function<void()> publish = [model, filesFailed] {
            model->setupState = SkiffSetupState::fileLoadingFailed(filesFailed);
        };
        co_await onMain(std::move(publish));
        co_return;
    }

    std::exception_ptr targetsFailed;
    try {
        co_await loadTargets();
    } catch (...) {
        targetsFailed = std::current_exception();
    }
    if (targetsFailed) {
        BMLog::shared().error("No targets loaded: " + describeError(targetsFailed),
                              LogTag::general);
        std::function<void()> publish = [model, targetsFailed] {
            model->setupState = SkiffSetupState::targetLoadingFailed(targetsFailed);
        };
        co_await onMain(std::move(publish));
        co_return;
    }
    // Published last, after loadTargets has written rows and counts, so a view that reacts to
    // complete finds the lists filled in.
    std::function<void()> complete = [model] { model->setupState = SkiffSetupState::complete(); };
    co_await onMain(std::move(complete));
}

awaitable<void> SkiffManager::loadFiles() {
    if (!extensionContext_) {
        BMLog::shared().error("No files loaded. No extension context.", LogTag::general);
        throw FileLoadError(FileLoadError::Case::noExtensionContext);
    }
    auto [files, expected] = co_await fileLoader_->loadFiles(extensionContext_);
    // A shortfall is logged but not treated as a failure: with three items and two usable files
    // the set-up goes on with two. Both sides are widened to a signed type so that the comparison
    // doesn't mix signed and unsigned.
    if (static_cast<long long>(files.size()) != static_cast<long long>(expected)) {
        BMLog::shared().info("Only (" + std::to_string(files.size()) + ") out of " +
                                 std::to_string(expected) + " files loaded",
                             LogTag::general);
    }
    auto self = shared_from_this();
    // Held by pointer because std::function copies its closure, which would otherwise copy the
    // whole file list.
    auto loaded = std::make_shared<std::vector<SkiffFile>>(std::move(files));
    const int expectedCount = expected;
    // allFiles_ and the model's list change in the same main-actor step, so a sender made
    // afterwards gets the files the views show.
    std::function<void()> publish = [self, loaded, expectedCount] {
        self->allFiles_ = *loaded;
        self->viewModel->files = *loaded;
        self->viewModel->expectedFileCount = expectedCount;
    };
    co_await onMain(std::move(publish));
}

awaitable<void> SkiffManager::loadTargets() {
    auto targets = std::make_shared<std::vector<FileTarget>>(co_await fileLoader_->loadTargets());

    using Lists =
        std::pair<std::vector<std::shared_ptr<SkiffTargetViewModel>>, std::vector<SkiffTargetSet>>;
    // Runs on the main actor because it creates rows and reads the usage tracker. Sections are
    // built from what is left after the recent targets are taken out, so a recent device is not
    // listed a second time in its section.
    std::function<Lists()> build = [targets] {
        auto [recent, rest] = SkiffUsageTracker::shared().splitByRecentUse(*targets);
        Lists lists;
        for (const auto& target : recent) {
            lists.first.push_back(std::make_shared<SkiffTargetViewModel>(target));
        }
        lists.second = SkiffTargetSet::makeTargetSets(rest);
        return lists;
    };
    auto lists = co_await onMain(std::move(build));
    // New lists are put in place of the old ones rather than edited, so a snapshot taken earlier
    // stays valid for the step that holds it.
    allRecentTargets_ = std::make_shared<const Rows>(std::move(lists.first));
    allTargets_ = std::make_shared<const Sections>(std::move(lists.second));
    // What a search's section carries is the same for every keystroke: worked out once here.
    std::vector<SkiffTargetSet::Targets> rowTargets;
    rowTargets.reserve(allTargets_->size());
    // Entry i of rowTargets_ belongs to section i of allTargets_, and publishSearch relies on that
    // index. Whoever replaces one list must rebuild the other.
    for (const auto& section : *allTargets_) {
        std::vector<FileTarget> ofRows;
        ofRows.reserve(section.targetViewModels.size());
        for (const auto& row : section.targetViewModels) {
            ofRows.push_back(row->target);
        }
        rowTargets.push_back(std::make_shared<const std::vector<FileTarget>>(std::move(ofRows)));
    }
    rowTargets_ =
        std::make_shared<const std::vector<SkiffTargetSet::Targets>>(std::move(rowTargets));

    // The sheet opens on the user's own devices. The three lists must be assigned before this
    // call, since filter reads them.
    co_await filter(SkiffTargetOwnership::selfOwned);

    // Counts cover the whole load, recent targets included: four devices in a section and one
    // recent give five. An ownership without targets gets no entry.
    std::map<SkiffTargetOwnership, int> counted;
    for (const auto& target : *targets) {
        ++counted[ownershipOf(target)];
    }
    auto model = viewModel;
    std::function<void()> publish = [model, counted] { model->nodeCounts = counted; };
    co_await onMain(std::move(publish));
}

// The URLs are fixed when the sender is made, and later calls for an equal target return that same
// sender, even if allFiles_ has changed meanwhile.
std::shared_ptr<SkiffSender> SkiffManager::sender(const FileTarget& target) {
    if (auto found = senders_.find(target); found != senders_.end()) return found->second;
    std::vector<platform::foundation::URL> urls;
    urls.reserve(allFiles_.size());
    for (const auto& file : allFiles_) {
        urls.push_back(file.url);
    }
    auto made = std::make_shared<SkiffSender>(std::move(urls), target);
    senders_.emplace(target, made);
    return made;
}

std::vector<std::string> SkiffManager::searchTerms(const std::string& text) {
    const auto& spaces = platform::foundation::CharacterSet::whitespaces();
    const std::string trimmed = platform::foundation::trimmingCharacters(text, spaces);
    std::vector<std::string> terms;
    // Adjacent separators leave empty pieces: "a\t\tb" splits into "a", "" and "b", and the middle
    // one is dropped. Lower-casing happens here because the rows are compared in lower case.
    for (auto& piece :
         platform::foundation::components(platform::foundation::lowercased(trimmed), spaces)) {
        if (!piece.empty()) terms.push_back(std::move(piece));
    }
    return terms;
}

awaitable<void> SkiffManager::search(std::string text) {
    // Trimming and splitting are the actor's share of the work; matching and marking create
    // and change rows, which live on the main actor.
    auto terms = searchTerms(text);
    auto self = shared_from_this();
    // Copies three pointers, not the lists. It has to happen here, on the actor, as the main-actor
    // step may not read these fields itself.
    auto sections =
        std::make_shared<Snapshot>(Snapshot{allTargets_, allRecentTargets_, rowTargets_});
    std::function<void()> publish = [self, sections, terms] {
        self->publishSearch(*sections, terms);
    };
    co_await onMain(std::move(publish));
}

void SkiffManager::publishSearch(const Snapshot& lists, const std::vector<std::string>& terms) {
    const Sections& allTargets = *lists.allTargets;
    const Rows& allRecentTargets = *lists.allRecentTargets;
    if (terms.empty()) {
        viewModel->searchResults = allTargets;
        for (const auto& row : allRecentTargets) {
            row->applyFilter(std::nullopt);
        }
        viewModel->recentTargets = allRecentTargets;
        return;
    }
    // Compiled once for this keystroke's rows; nothing is kept for the next one.
    const HighlightPatterns patterns(terms);
    std::vector<SkiffTargetSet> results;
    results.reserve(allTargets.size());
    for (std::size_t index = 0; index < allTargets.size(); ++index) {
        const SkiffTargetSet& section = allTargets[index];
        // A section may have no owner. If the owner's name matches, all of the section's rows stay
        // listed: "example" keeps the five devices of Ada Example.
        const bool ownerMatches =
            section.owner &&
            anyTermIn(terms, platform::foundation::lowercased(section.owner->DisplayName));
        std::vector<std::shared_ptr<SkiffTargetViewModel>> matching;
        for (const auto& row : section.targetViewModels) {
            if (ownerMatches || rowMatches(terms, *row)) {
                matching.push_back(row);
            }
        }
        if (matching.empty()) continue;
        // Marks the rows that don't match as well, so that going from "ada" to "mac" removes the
        // old "ada" marks from rows that drop out of the list.
        for (const auto& row : section.targetViewModels) {
            row->applyFilter(patterns);
        }
        SkiffTargetSet found;
        found.filter = terms;
        found.owner = section.owner;
        found.ownership = section.ownership;
        found.targetViewModels = std::move(matching);
        // Carries the targets of the whole section, not just of the matching rows, by sharing the
        // list prepared in loadTargets.
        found.targets = (*lists.rowTargets)[index];
        results.push_back(std::move(found));
    }
    viewModel->searchResults = std::move(results);

    std::vector<std::shared_ptr<SkiffTargetViewModel>> recent;
    for (const auto& row : allRecentTargets) {
        // Marking comes before the match test, so a recent row that is filtered out still loses
        // its earlier marks.
        row->applyFilter(patterns);
        if (rowMatches(terms, *row)) {
            recent.push_back(row);
        }
    }
    viewModel->recentTargets = std::move(recent);
}

// Copying a section copies pointers to its rows, so the selection shares them with allTargets_. If
// no section has this ownership, an empty list is published.
awaitable<void> SkiffManager::filter(SkiffTargetOwnership ownership) {
    std::vector<SkiffTargetSet> selection;
    for (const auto& section : *allTargets_) {
        if (section.ownership == ownership) selection.push_back(section);
    }
    auto self = shared_from_this();
    auto sections =
        std::make_shared<Snapshot>(Snapshot{allTargets_, allRecentTargets_, rowTargets_});
    auto selected = std::make_shared<std::vector<SkiffTargetSet>>(std::move(selection));
    std::function<void()> publish = [self, sections, selected] {
        self->publishFilter(*sections, *selected);
    };
    co_await onMain(std::move(publish));
}

void SkiffManager::publishFilter(const Snapshot& lists,
                                 const std::vector<SkiffTargetSet>& selection) {
    const Sections& allTargets = *lists.allTargets;
    const Rows& allRecentTargets = *lists.allRecentTargets;
    viewModel->searchResults = selection;
    // Goes through the sections of all ownerships, not only the selection, because an earlier
    // search may have marked rows outside it.
    for (const auto& section : allTargets) {
        for (const auto& row : section.targetViewModels) {
            row->applyFilter(std::nullopt);
        }
    }
    for (const auto& row : allRecentTargets) {
        row->applyFilter(std::nullopt);
    }
    // Recent rows are restored in full; the ownership filter does not narrow them.
    viewModel->recentTargets = allRecentTargets;
}
