// The LocalAPI client against real bm-netext processes over HTTP on loopback.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "backendlink/CacheError.h"
#include "backendlink/LocalAPIClientImpl.h"
#include "backendlink/UserDefaultsStorage.h"
#include "backendlink/XPCBridge.h"
#include "backendlink/XPCCredentialsFetcher.h"
#include "backendlink/testing/FakeNetworkExtension.h"
#include "backendlink/testing/LocalAPITestSupport.h"
#include "core/logging/BMLog.h"
#include "core/model/Coding.h"
#include "platform/concurrency/Runtime.h"
#include "platform/foundation/url/Base64.h"
#include "platform/foundation/version/BuildVersion.h"
#include "platform/oslog/LogCapture.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using backendlinktest::drainMain;
using backendlinktest::FixedCredentials;
using backendlinktest::RoundRobinCredentials;
using backendlinktest::runWithMain;
using netexttest::NetextProcess;
using platform::foundation::URL;
using platform::oslog::LogCapture;
using platform::oslog::OSLogType;

// Defaults and temporary files of the code under test stay in this binary's own folder.
const std::filesystem::path& scratch = bmtest::binaryScratch("bm-localapi-netext");

// Messages logged with the general tag at error level, in order.
std::vector<std::string> errorLines(const LogCapture& capture) {
    std::vector<std::string> lines;
    // Tests compare the whole returned vector, so one extra or missing general error fails them.
    // Entries of another level or category are passed over and have to be checked on the capture
    // itself.
    for (const auto& entry : capture.entries()) {
        if (entry.type == OSLogType::error && entry.category == "General") {
            lines.push_back(entry.message);
        }
    }
    return lines;
}

// Sums what the session reports sent, per task.
class ProgressDelegate final : public platform::net::URLSessionDelegate {
  public:
    // bytesSent is the increment since the previous report and is added, while totalBytesSent is
    // already cumulative for the task, so the newest value replaces the old one. Reports of 100
    // and then 50 bytes for one task leave 150 in sent. Keying by task identifier keeps parallel
    // uploads apart.
    void didSendBodyData(const platform::net::URLSession&,
                         const platform::net::URLSessionTask& task, std::int64_t bytesSent,
                         std::int64_t totalBytesSent, std::int64_t) override {
        std::lock_guard lock(mutex);
        sent[task.taskIdentifier()] += bytesSent;
        totals[task.taskIdentifier()] = totalBytesSent;
    }
    // Adds up the increments over the tasks seen so far. It takes the same lock as the callback,
    // because a report may arrive on another thread while the map is walked.
    std::int64_t sum() const {
        std::lock_guard lock(mutex);
        std::int64_t all = 0;
        for (const auto& [id, n] : sent)
            all += n;
        return all;
    }

    // Guards both maps. It is mutable so that the const sum() can lock it.
    mutable std::mutex mutex;
    std::map<std::uint64_t, std::int64_t> sent;
    std::map<std::uint64_t, std::int64_t> totals;
};

// Gives each test a temporary folder and a client whose defaults suite is its own, so no cached
// profile carries over from another test. A test starts one or more processes, points the client
// at one with useServer() and then calls it; the client has no usable server before that.
class LocalAPIWithNetext : public testing::Test {
  protected:
    // The name picks both the inbox folder and the service name, so processes with different names
    // can run side by side without sharing files. The extra arguments follow the standard ones,
    // which is how a test adds its faults.
    std::unique_ptr<NetextProcess> start(std::vector<std::string> extra = {},
                                         const std::string& name = "main") {
        std::vector<std::string> args{"--inbox", inbox(name).string(), "--service",
                                      "localapi.test." + name + "." + uniqueSuffix()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<NetextProcess>(args);
    }
    fs::path inbox(const std::string& name = "main") { return dir.path() / ("inbox-" + name); }
    // The process id separates test binaries running at the same time, and the counter separates
    // calls within one binary: process 4711 hands out "4711.0", then "4711.1". The counter is
    // atomic, so calls from several threads also get different numbers.
    static std::string uniqueSuffix() {
        static std::atomic<int> counter{0};
        return std::to_string(::getpid()) + "." + std::to_string(counter++);
    }
    // Asks the running process for its credentials by service name and decodes the reply with the
    // client's own decoder, so a reply in another shape fails here, before the first request.
    static LocalAPICredentials credentialsOf(const NetextProcess& netext) {
        const std::string reply = netexttest::credentialsReply(netext.serviceName());
        return LocalAPICredentials::decode(std::vector<std::uint8_t>(reply.begin(), reply.end()));
    }
    // Replaces the whole fetcher, so later requests go to this process. It must be called again
    // whenever a test starts another process, as the credentials set before belong to the earlier
    // one.
    void useServer(const NetextProcess& netext) {
        client->credentialFetcher = std::make_shared<FixedCredentials>(credentialsOf(netext));
    }
    // A port nobody listens on: bound once, then closed.
    static std::string closedPort() {
        // The address leaves the port at zero, which makes the kernel choose a free one;
        // getsockname then reads the choice back. The port is stored in network byte order, hence
        // ntohs, and it is returned as text because the credentials carry it that way.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return std::to_string(ntohs(address.sin_port));
    }
    // Creates missing parent folders first, since opening an output stream does not. Returning the
    // path lets callers nest the call inside the making of a file URL.
    fs::path writeFile(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is handed on.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // A file that cannot be opened reads as an empty string, not as an error, so comparisons
    // should expect non-empty content or check that the file exists as well.
    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The unique suffix gives each call a suite nobody else uses; tests that expect an empty cache
    // depend on it.
    std::shared_ptr<OfflineStorage> storage(const std::string& suite) {
        return std::make_shared<UserDefaultsStorage>(
            *platform::defaults::UserDefaults::withSuiteName("localapi.it." + suite + "." +
                                                             uniqueSuffix()));
    }

    bmtest::TemporaryDirectory dir{"bm-localapi"};
    std::shared_ptr<LocalAPIClientImpl> client =
        std::make_shared<LocalAPIClientImpl>(storage("client"));
};

// --- File targets ----------------------------------------------------------------------------

TEST_F(LocalAPIWithNetext, FileTargetsInTheBackendsOrder) {
    auto netext = start();
    useServer(*netext);
    LogCapture capture;
    const auto targets = runWithMain(client->fileTargets());
    // Asks the same process again without going through the client, so the expectation is the
    // backend's own body. Comparing vectors also pins the order: a client that sorted the targets
    // would fail here.
    const auto raw = netexttest::httpRequest(
        netext->port(), "GET", "/localapi/v0/file-targets",
        {{"Authorization", netexttest::basicAuthorization("self", credentialsOf(*netext).token)},
         {"Brindlemesh-Cap", "150"}});
    EXPECT_EQ(targets, model::decodeDocument<std::vector<FileTarget>>(raw.body));
    // Two empty lists would be equal too, so the comparison above needs at least one target to
    // mean anything.
    EXPECT_FALSE(targets.empty());
    EXPECT_TRUE(errorLines(capture).empty());
}

TEST_F(LocalAPIWithNetext, FileTargetsFaults) {
    auto first = start();
    useServer(*first);
    // The healthy reply is kept by value as the expected list for the cases below, and its JSON
    // form is the source of the damaged variant, in which the first target lacks its PeerAPIURL
    // key.
    const auto reply = runWithMain(client->fileTargets());
    nlohmann::json withoutURL = nlohmann::json::parse(model::encodeDocument(reply));
    withoutURL[0].erase("PeerAPIURL");
    first.reset();

    // What a case expects: list is the healthy reply unchanged and empty a successful empty list,
    // while the other three are distinct errors. The status and body fields matter for statusError
    // alone.
    enum class Want { list, empty, notConnected, statusError, decodingError };
    struct Case {
        std::vector<std::string> args;
        Want want;
        int status = 0;
        std::string body;
    };
    // The pair 299 and 300 marks the border: 299 still yields the list, 300 is an error. A JSON
    // error body is reduced to the text under its Error key, so {"Error":"backend stopped"} is
    // expected as backend stopped. "Not connected" with a capital N is not the known phrase, so it
    // falls through to the decoder and fails there.
    const std::vector<Case> cases{
        {{"--fault", "file-targets=200:[]"}, Want::empty},
        {{"--fault", "file-targets=299"}, Want::list},
        {{"--fault", "file-targets=300"}, Want::statusError, 300, "injected failure"},
        {{"--not-connected"}, Want::notConnected},
        {{"--sharing-disabled"}, Want::notConnected},
        {{"--fault", "file-targets=403:file sharing not enabled by Brindlemesh admin"},
         Want::statusError,
         403,
         "file sharing not enabled by Brindlemesh admin"},
        {{"--fault", R"(file-targets=500:{"Error":"backend stopped"})"},
         Want::statusError,
         500,
         "backend stopped"},
        {{"--fault", "file-targets=200:Not connected"}, Want::decodingError},
        {{"--fault", "file-targets=200:" + withoutURL.dump()}, Want::decodingError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        auto netext = start(c.args);
        useServer(*netext);
        LogCapture capture;
        try {
            const auto targets = runWithMain(client->fileTargets());
            // Reaching this line means the call returned, which is right for the two successful
            // outcomes. For a case that wants an error this check fails, so a missing exception
            // does not slip through.
            EXPECT_TRUE(c.want == Want::list || c.want == Want::empty);
            EXPECT_EQ(targets.empty(), c.want == Want::empty);
            if (c.want == Want::list) {
                EXPECT_EQ(targets, reply);
            }
            EXPECT_TRUE(errorLines(capture).empty());
        } catch (const LocalAPIError& e) {
            // Being not connected is treated as an ordinary state and leaves no error line. A
            // status error is logged exactly once, with the same description the caller gets in
            // the exception.
            if (c.want == Want::notConnected) {
                EXPECT_EQ(e.errorCase(), LocalAPIError::Case::notConnected);
                EXPECT_TRUE(errorLines(capture).empty());
            } else {
                ASSERT_EQ(c.want, Want::statusError) << e.description();
                EXPECT_EQ(e, LocalAPIError::statusError(c.status, c.body));
                EXPECT_EQ(errorLines(capture),
                          std::vector<std::string>{"LocalAPI request to <none> failed with " +
                                                   e.description()});
            }
        } catch (const model::DecodingError& e) {
            // A body that arrived but cannot be decoded reaches the caller as a decoding error,
            // and the client writes no general error line for it.
            EXPECT_EQ(c.want, Want::decodingError) << e.what();
            EXPECT_TRUE(errorLines(capture).empty());
        }
    }
}

TEST_F(LocalAPIWithNetext, VersionMismatchNotifiesTheHandlerOnceOnTheMainActor) {
    auto netext = start({"--version", "0.0.1-tabc-gdef"});
    useServer(*netext);
    int calls = 0;
    bool onMain = false;
    std::optional<LocalAPIError> handed;
    // The handler refers to the three locals above, so it may run only while this test body is
    // active. The waiting and draining below give a queued call its chance before they go out of
    // scope.
    client->versionMismatchErrorHandler = [&](const LocalAPIError& error) {
        ++calls;
        onMain = platform::concurrency::isMainThread();
        handed = error;
    };
    // The client's own version comes first and the backend's second; swapping them would make the
    // error unequal.
    const auto expected = LocalAPIError::versionMismatch(
        std::string(platform::foundation::buildVersion()), "0.0.1-tabc-gdef");
    try {
        runWithMain(client->fileTargets());
        ADD_FAILURE() << "accepted another backend version";
    } catch (const LocalAPIError& e) {
        EXPECT_EQ(e, expected);
    }
    // The notification is a task of its own and may still be queued.
    const auto deadline = std::chrono::steady_clock::now() + netexttest::kWait;
    // Keeps running queued main-thread work until the handler has been called or the time is up.
    // The short sleep happens only when a drain brought nothing, so the usual case ends without
    // waiting.
    while (calls == 0 && std::chrono::steady_clock::now() < deadline) {
        drainMain();
        if (calls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Draining once more after the first call lets a second queued notification run as well;
    // without it a count of one would not show that the handler was called just once.
    drainMain();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(handed);
    EXPECT_EQ(*handed, expected);
}

// --- Current profile and its cache -----------------------------------------------------------

TEST_F(LocalAPIWithNetext, CurrentProfileIsCachedAndFallsBack) {
    auto netext = start();
    useServer(*netext);
    const auto profile = runWithMain(client->currentProfile());
    EXPECT_FALSE(profile.ID.empty());
    // The first success fills the cache. The three blocks below each fail in a different way and
    // all expect this entry back, so they must leave it unchanged.
    EXPECT_EQ(client->currentUserCache.get(), profile);
    netext.reset();

    {  // a judged failure: logged, then the cached profile
        auto failing = start({"--fault", "profiles/current=500"});
        useServer(*failing);
        LogCapture capture;
        EXPECT_EQ(runWithMain(client->currentProfile()), profile);
        EXPECT_EQ(errorLines(capture),
                  std::vector<std::string>{
                      "LocalAPI request to <none> failed with localAPIStatusError(status: 500, "
                      "body: \"injected failure\")"});
    }
    {  // a transport error: nothing logged, the cached profile
        // Connecting to a closed port fails before there is any status to judge, which is why this
        // failure leaves no line while the 500 above does.
        client->credentialFetcher =
            std::make_shared<FixedCredentials>(LocalAPICredentials{closedPort(), "t"});
        LogCapture capture;
        EXPECT_EQ(runWithMain(client->currentProfile()), profile);
        EXPECT_TRUE(errorLines(capture).empty());
    }
    {  // a body that is no profile: the cached one
        auto odd = start({"--not-connected"});
        useServer(*odd);
        EXPECT_EQ(runWithMain(client->currentProfile()), profile);
    }
}

TEST_F(LocalAPIWithNetext, CurrentProfileWithoutUsableCacheRaisesTheCachesError) {
    // The suite is new, so there is nothing to fall back on. The status error then shows up only
    // in the log, and the caller gets the cache's error in its place.
    auto failing = start({"--fault", "profiles/current=500"});
    useServer(*failing);
    {
        LogCapture capture;
        try {
            runWithMain(client->currentProfile());
            ADD_FAILURE() << "no error";
        } catch (const CacheError& e) {
            EXPECT_EQ(e, CacheError::notFound());
        }
        // The order is part of the expectation: first the failed request, then the failed
        // fallback.
        EXPECT_EQ(errorLines(capture),
                  (std::vector<std::string>{
                      "LocalAPI request to <none> failed with localAPIStatusError(status: 500, "
                      "body: \"injected failure\")",
                      "Failed to current profile: notFound"}));
    }
    // The bytes are stored as a data object, so the entry counts as present, but "{x" is not JSON.
    // That separates deserializationFailed from the notFound expected above.
    client->currentUserCache.storage->set(
        platform::foundation::PlistValue(platform::foundation::PlistData{'{', 'x'}),
        client->currentUserCache.key);
    client->credentialFetcher =
        std::make_shared<FixedCredentials>(LocalAPICredentials{closedPort(), "t"});
    LogCapture capture;
    try {
        runWithMain(client->currentProfile());
        ADD_FAILURE() << "no error";
    } catch (const CacheError& e) {
        EXPECT_EQ(e, CacheError::deserializationFailed());
    }
    // One line instead of two: the transport error is not logged, so only the failed fallback is
    // reported.
    EXPECT_EQ(errorLines(capture),
              std::vector<std::string>{"Failed to current profile: deserializationFailed"});
    // Nothing was written back over the damaged entry.
    EXPECT_EQ(*client->currentUserCache.storage->object(client->currentUserCache.key)->data(),
              (platform::foundation::PlistData{'{', 'x'}));
}

TEST_F(LocalAPIWithNetext, SuccessfulProfileOverwritesTheCache) {
    auto netext = start();
    useServer(*netext);
    // The cached copy gets another name than the backend's, so the two sources can be told apart:
    // a result equal to stale would have come from the cache although the backend answered.
    nwklocal::LoginProfile stale = runWithMain(client->currentProfile());
    stale.Name = "an older profile";
    client->currentUserCache.set(stale);
    const auto fresh = runWithMain(client->currentProfile());
    EXPECT_NE(fresh, stale);
    netext.reset();
    // With the process gone and the port closed, the profile can come only from the cache. Getting
    // fresh back shows that the last success replaced the stale entry.
    client->credentialFetcher =
        std::make_shared<FixedCredentials>(LocalAPICredentials{closedPort(), "t"});
    EXPECT_EQ(runWithMain(client->currentProfile()), fresh);
}

// --- Sending files ---------------------------------------------------------------------------

class SendFiles : public LocalAPIWithNetext {
  protected:
    // Also points the client at this process through useServer(). A test that wants other
    // credentials for the uploads has to set them after this call, or they are overwritten. An
    // empty list makes at(0) throw, which ends the test.
    FileTarget targetOf(const NetextProcess& netext) {
        useServer(netext);
        auto targets = runWithMain(client->fileTargets());
        EXPECT_FALSE(targets.empty());
        return targets.at(0);
    }
    std::unordered_map<URL, bool> send(const FileTarget& target, std::vector<URL> files,
                                       bool cleanUp = false) {
        return runWithMain(client->sendFiles(target, std::move(files), delegate, cleanUp));
    }
    std::shared_ptr<ProgressDelegate> delegate = std::make_shared<ProgressDelegate>();
};

TEST_F(SendFiles, EmptyListSendsNothing) {
    // With no fetcher and a blank target, an upload could not succeed. The empty result and empty
    // log show that an empty list is answered without asking for credentials.
    client->credentialFetcher.reset();
    LogCapture capture;
    FileTarget target;
    EXPECT_TRUE(send(target, {}).empty());
    EXPECT_TRUE(capture.entries().empty());
}

TEST_F(SendFiles, ConflictCountsAsDeliveredOtherStatusesDoNot) {
    auto stores = start({}, "a");
    auto conflicts = start({"--fault", "file-put=409"}, "b");
    auto fails = start({"--fault", "file-put=500"}, "c");
    const FileTarget target = targetOf(*stores);
    // This replaces the fixed credentials that targetOf() set, so the three uploads are spread
    // over the three processes. Which file lands where is left open, and the checks below look it
    // up in the inbox of the storing one.
    client->credentialFetcher = std::make_shared<RoundRobinCredentials>(
        std::vector{credentialsOf(*stores), credentialsOf(*conflicts), credentialsOf(*fails)});

    std::vector<URL> files;
    std::int64_t total = 0;
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        // The name at the front makes each body unique. The sizes are 7 + 200000, 7 + 200000 and 9
        // + 200000 bytes, so the total is 600023.
        const std::string content = std::string(name) + std::string(200'000, 'z');
        total += static_cast<std::int64_t>(content.size());
        files.push_back(URL::fileURLWithPath(writeFile(dir / "out" / name, content).string()));
    }
    LogCapture capture;
    const auto result = send(target, files);

    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(std::count_if(result.begin(), result.end(), [](auto& r) { return r.second; }), 2);
    // The file that reached the storing server arrived whole and is marked delivered.
    std::vector<fs::path> stored;
    // The walk is recursive because the backend puts files into a subfolder named after the
    // target's stable ID.
    for (const auto& entry : fs::recursive_directory_iterator(inbox("a"))) {
        if (entry.is_regular_file()) stored.push_back(entry.path());
    }
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].parent_path().filename(), target.Node.StableID);
    const URL storedURL = URL::fileURLWithPath((dir / "out" / stored[0].filename()).string());
    EXPECT_TRUE(result.at(storedURL));
    EXPECT_EQ(readFile(stored[0]), readFile(dir / "out" / stored[0].filename()));

    // The uploads may finish in any order, so the lines are sorted before comparing; 409 then
    // stands before 500.
    auto lines = errorLines(capture);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "error sending file: localAPIStatusError(status: 409, body: \"injected "
                         "failure\")",
                         "error sending file: localAPIStatusError(status: 500, body: \"injected "
                         "failure\")"}));
    // Progress came through the caller's delegate, for every byte of every body.
    EXPECT_EQ(delegate->sum(), total);
}

TEST_F(SendFiles, AlreadyThereIsAConflictAndNamesArePercentEncoded) {
    auto netext = start();
    const FileTarget target = targetOf(*netext);
    // The folder's blank stays local; the blank of the name reaches the backend encoded.
    const URL spaced =
        URL::fileURLWithPath(writeFile(dir / "my folder" / "report 1.txt", "spaced").string());
    const URL existing = URL::fileURLWithPath(writeFile(dir / "out" / "there.txt", "new").string());
    // Placing a file of this name in the inbox beforehand makes the upload meet a real 409 from
    // the backend instead of an injected one.
    writeFile(inbox() / target.Node.StableID / "there.txt", "old");

    LogCapture capture;
    const auto result = send(target, {spaced, existing});
    EXPECT_EQ(result, (std::unordered_map<URL, bool>{{spaced, true}, {existing, true}}));
    EXPECT_EQ(readFile(inbox() / target.Node.StableID / "report 1.txt"), "spaced");
    // The old content stays. True for a conflict therefore means that the name exists at the
    // target, not that this content was stored.
    EXPECT_EQ(readFile(inbox() / target.Node.StableID / "there.txt"), "old");
    EXPECT_EQ(errorLines(capture),
              std::vector<std::string>{"error sending file: localAPIStatusError(status: 409, "
                                       "body: \"file exists: there.txt\")"});
}

TEST_F(SendFiles, SameURLTwiceIsUploadedTwiceWithOneEntry) {
    auto netext = start();
    const FileTarget target = targetOf(*netext);
    const URL file = URL::fileURLWithPath(writeFile(dir / "out" / "twice.bin", "abc").string());
    LogCapture capture;
    const auto result = send(target, {file, file});
    // The result is keyed by URL, so two uploads of one file share a single entry. The conflict of
    // the second also counts as delivered, so the entry is true whichever result is written last.
    EXPECT_EQ(result, (std::unordered_map<URL, bool>{{file, true}}));
    // The second upload met the first one's copy.
    EXPECT_EQ(errorLines(capture),
              std::vector<std::string>{"error sending file: localAPIStatusError(status: 409, "
                                       "body: \"file exists: twice.bin\")"});
    // The body "abc" has 3 bytes and goes out twice, and the refused upload reports its bytes too:
    // 3 + 3 = 6.
    EXPECT_EQ(delegate->sum(), 6);
}

TEST_F(SendFiles, WithoutFetcherEveryFileFailsWithOnlyTheVerboseLine) {
    backendlinktest::VerboseLogLines log;
    client->credentialFetcher.reset();
    const URL a = URL::fileURLWithPath(writeFile(dir / "out" / "a", "a").string());
    const URL b = URL::fileURLWithPath(writeFile(dir / "out" / "b", "b").string());
    FileTarget target;
    target.Node.StableID = "nobody";
    const auto result = send(target, {a, b});
    log.stop();
    // A missing fetcher does not make sendFiles throw; each file gets its own false, and one
    // verbose line is written per file.
    EXPECT_EQ(result, (std::unordered_map<URL, bool>{{a, false}, {b, false}}));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_NE(line.find("LocalAPI - no credential fetcher set"), std::string::npos) << line;
    }
}

TEST_F(SendFiles, CleanUpDeletesOnlyTemporaryCopiesWhateverTheResult) {
    // Each upload fails, so a deletion below cannot depend on a successful delivery.
    auto netext = start({"--fault", "file-put=500"});
    const FileTarget target = targetOf(*netext);
    const fs::path tmp = scratch / "tmp";
    const URL copy = URL::fileURLWithPath(writeFile(tmp / "copy.txt", "c").string());
    // The folder tmp2 shares its leading characters with tmp but is not inside it. Comparing paths
    // as bare strings would wrongly delete this file.
    const URL sibling = URL::fileURLWithPath(writeFile(scratch / "tmp2" / "s.txt", "s").string());
    const URL own = URL::fileURLWithPath(writeFile(dir / "own.txt", "o").string());
    const auto result = send(target, {copy, sibling, own}, true);
    EXPECT_EQ(result,
              (std::unordered_map<URL, bool>{{copy, false}, {sibling, false}, {own, false}}));
    EXPECT_FALSE(fs::exists(tmp / "copy.txt"));
    EXPECT_TRUE(fs::exists(scratch / "tmp2" / "s.txt"));
    EXPECT_TRUE(fs::exists(dir / "own.txt"));
}

// --- The token stays out of the logs ---------------------------------------------------------

TEST_F(LocalAPIWithNetext, TokenNeverLogged) {
    // The share extension's whole path: the bridge, credentials over XPC, then HTTP. The
    // stand-in serves the network extension's own service name here.
    auto netext = std::make_unique<NetextProcess>(std::vector<std::string>{
        "--inbox", inbox().string(), "--fault", "profiles/current=401", "--fault", "file-put=500"});
    // The bridge looks for this fixed service name, so the process was started without its own
    // --service argument. If the names differed, the steps below would have nothing to connect to.
    ASSERT_EQ(netext->serviceName(), XPCBridge::netExtServiceName);
    const std::string token = credentialsOf(*netext).token;
    // An empty token would be found at position 0 of any line, and the searches below would fail
    // without a leak.
    ASSERT_FALSE(token.empty());

    // Both recordings begin before the bridge connects, so the credentials exchange is covered as
    // well as the HTTP requests.
    backendlinktest::VerboseLogLines log;
    LogCapture capture;

    auto bridge = XPCBridge::create();
    bridge->connect();
    // Waits for the log line that reports the registration before the proxy is fetched, since the
    // test needs a proxy to build the credentials fetcher.
    ASSERT_TRUE(backendlinktest::waitForXpcLine(
        capture, "xpc: GUIXPCBridge established - register returned true", OSLogType::info));
    const auto proxy = bridge->currentNetExtProxy();
    ASSERT_TRUE(proxy);
    client->credentialFetcher = std::make_shared<XPCCredentialsFetcher>(*proxy, 4'000'000'000);
    const auto targets = runWithMain(client->fileTargets());
    ASSERT_FALSE(targets.empty());
    // The injected 401 sends the client to its cache, which is empty here, so the caller sees a
    // cache error and both failures are logged.
    EXPECT_THROW(runWithMain(client->currentProfile()), CacheError);
    // The file's content is the token itself, so logging the body of a failed upload would be
    // caught too.
    const URL file = URL::fileURLWithPath(writeFile(dir / "out" / "secret.txt", token).string());
    EXPECT_EQ(runWithMain(client->sendFiles(targets.at(0), {file}, nullptr, false)),
              (std::unordered_map<URL, bool>{{file, false}}));
    client->credentialFetcher.reset();
    EXPECT_THROW(runWithMain(client->fileTargets()), LocalAPIError);
    log.stop();

    // In the Authorization header the token appears as Base64 of "self:" and the token. A logged
    // header would not contain the plain token, so this form is searched for separately.
    const std::string encoded = platform::foundation::base64Encoded("self:" + token);
    const auto lines = log.lines();
    // The 401, the cache miss, the failed upload and the missing fetcher were all logged.
    EXPECT_GE(lines.size(), 5u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(encoded), std::string::npos) << line;
    }
    for (const auto& entry : capture.entries()) {
        EXPECT_EQ(entry.message.find(token), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find(encoded), std::string::npos) << entry.message;
    }
}

}  // namespace
