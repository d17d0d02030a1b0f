/*
 * Checks an HTTP client end to end over loopback connections: scripted servers answer, and the
 * tests compare what the caller got with what the server recorded. One-shot loads run as
 * coroutines on the shared pool while the test thread blocks on a future; load() wants an answer,
 * failureOf() an error. Tests of tasks and delegates hand results out of callbacks through
 * promises, and wait on the future before they read them. The vectors of RecordingDelegate are
 * filled by callbacks on another thread, so tests read them under its mutex. Tests that cancel a
 * running request first wait until the server has read it, since only then is it known to be in
 * flight.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <variant>

#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Task.h"
#include "platform/net/URLSession.h"
#include "platform/net/testing/TestHTTPServer.h"
#include "tests/support/TestSupport.h"

namespace {

namespace asio = boost::asio;
using platform::concurrency::DispatchQueue;
using platform::foundation::URL;
using platform::net::HTTPURLResponse;
using platform::net::URLError;
using platform::net::URLRequest;
using platform::net::URLSession;
using platform::net::URLSessionDelegate;
using platform::net::URLSessionTask;
using Reply = TestHTTPServer::Reply;
using Code = URLError::Code;

// An upper bound, not a delay: a wait ends as soon as its future is ready, so passing tests don't
// spend this time.
constexpr auto kWait = std::chrono::seconds(30);

// A string that does not parse is reported as a test failure and replaced by a file URL, so there
// is still a request to return; the client refuses that scheme, so nothing is sent for it. The
// time-out is in seconds, and 0.3 means 300 ms.
URLRequest requestFor(const std::string& url, double timeout = 60) {
    auto parsed = URL::fromString(url);
    EXPECT_TRUE(parsed) << url;
    return URLRequest(parsed.value_or(URL::fileURLWithPath("/")),
                      platform::net::CachePolicy::useProtocolCachePolicy, timeout);
}

using Loaded = std::pair<std::vector<std::uint8_t>, HTTPURLResponse>;

// co_spawn wants a result it can default-construct; errors are caught on the pool so that
// no exception object is handed between threads.
asio::awaitable<std::variant<std::monostate, Loaded, URLError>> loadOnPool(URLRequest request) {
    // Only URLError becomes a value here. Another exception leaves the coroutine, is stored in the
    // future by use_future and is thrown again by get() in attempt().
    try {
        co_return co_await URLSession::shared().data(std::move(request));
    } catch (const URLError& error) {
        co_return error;
    }
}

// Runs the coroutine on the shared pool and blocks the calling thread until it ends, which lets
// plain test bodies use the awaitable interface. The monostate alternative exists for default
// construction only; loadOnPool() returns one of the other two.
std::variant<std::monostate, Loaded, URLError> attempt(URLRequest request) {
    auto future = asio::co_spawn(platform::concurrency::sharedPool(),
                                 loadOnPool(std::move(request)), asio::use_future);
    EXPECT_EQ(future.wait_for(kWait), std::future_status::ready);
    return future.get();
}

// For requests that must succeed. On an error the failure is recorded with its text first, and
// then std::get throws bad_variant_access, which ends the test, as there is no answer to return.
Loaded load(URLRequest request) {
    auto outcome = attempt(std::move(request));
    if (auto* error = std::get_if<URLError>(&outcome)) ADD_FAILURE() << error->what();
    return std::get<Loaded>(outcome);
}

// The transport error of a request that must fail.
std::optional<URLError> failureOf(URLRequest request) {
    auto outcome = attempt(std::move(request));
    if (auto* error = std::get_if<URLError>(&outcome)) return *error;
    // An answer of whatever status ends up here, so callers assert that the optional is set before
    // they read the error.
    return std::nullopt;
}

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

bool onQueue(const DispatchQueue& queue) {
    // executor() returns a copy: keep it while its target is looked at.
    const auto executor = queue.executor();
    // target() gives a null pointer unless the stored executor has exactly this type, so a queue
    // built on another kind of executor would count as "not on the queue". The pointer refers into
    // `executor` and is valid only as long as that copy.
    auto* strand = executor.target<asio::strand<platform::concurrency::PoolExecutor>>();
    return strand != nullptr && strand->running_in_this_thread();
}

TEST(URLSessionData, SendsTheRequestAndKeepsResponseHeaderNamesAsReceived) {
    // The body repeats the request target, so the comparison below shows that the %20 and the
    // query string reached the server neither decoded nor escaped a second time.
    TestHTTPServer server([](const TestHTTPServer::Request& r) {
        return Reply{TestHTTPServer::response(200, "OK",
                                              {{"brindleMESH-Version", "1.2.3"},
                                               {"content-TYPE", "text/plain"},
                                               {"X-Thing", "a"},
                                               {"x-thing", "b"}},
                                              "hello " + r.target)};
    });
    URLRequest request = requestFor(server.url("/localapi/v0/file-put/n1/a%20b.txt?x=1"));
    request.setValue("Basic c2VsZjp0", "Authorization");
    request.setValue("150", "Brindlemesh-Cap");
    request.setValue("151", "brindlemesh-cap");  // same field, first spelling kept

    auto [body, response] = load(request);
    EXPECT_EQ(text(body), "hello /localapi/v0/file-put/n1/a%20b.txt?x=1");
    EXPECT_EQ(response.statusCode(), 200);
    // The map is keyed by the names as the server spelled them and compares them exactly, while
    // value() ignores case. The lines below check both ways of looking up the same field.
    const auto all = response.allHeaderFields();
    ASSERT_TRUE(all.count("brindleMESH-Version"));
    EXPECT_EQ(all.at("brindleMESH-Version"), "1.2.3");
    EXPECT_FALSE(all.count("Brindlemesh-Version"));  // exact-name lookups see the server's case
    EXPECT_EQ(all.count("content-TYPE"), 1u);        // well-known names too
    EXPECT_EQ(response.value("BRINDLEMESH-VERSION"), "1.2.3");
    // Two fields whose names differ only in case are one field to value(): "X-Thing: a" and
    // "x-thing: b" join, in the order received, to "a, b".
    EXPECT_EQ(response.value("x-THING"), "a, b");
    EXPECT_EQ(response.expectedContentLength(), static_cast<std::int64_t>(body.size()));

    ASSERT_TRUE(server.waitForRequests(1));
    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.header("Authorization"), "Basic c2VsZjp0");
    EXPECT_EQ(seen.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    // The comparison of names is exact on purpose: a count of 1 with the value 151 means the
    // second setValue() replaced the value, kept the first spelling and added no second field.
    int capFields = 0;
    for (const auto& [name, value] : seen.headers) {
        if (name == "Brindlemesh-Cap") {
            ++capFields;
            EXPECT_EQ(value, "151");
        }
    }
    EXPECT_EQ(capFields, 1);
}

TEST(URLSessionData, EveryStatusIsAnAnswerNotAnError) {
    const std::vector<std::pair<int, std::string>> cases = {
        {200, "{}"}, {204, ""}, {401, "denied"}, {404, "no such"}, {409, "conflict"}, {500, "x"}};
    for (const auto& [status, payload] : cases) {
        // The init-captures copy the two structured bindings into the handler, which the server's
        // threads call. Each case has a server of its own, so requests().at(0) is the request of
        // this case.
        TestHTTPServer server([status = status, payload = payload](const auto&) {
            return Reply{TestHTTPServer::response(status, "Whatever", {}, payload)};
        });
        URLRequest request = requestFor(server.url("/s"));
        // A method with a body is used so that the test also covers a small in-memory body being
        // delivered when the status is an error.
        request.httpMethod = "PUT";
        request.httpBody = std::vector<std::uint8_t>{'a', 'b'};
        auto [body, response] = load(request);
        EXPECT_EQ(response.statusCode(), status);
        EXPECT_EQ(text(body), payload);
        ASSERT_TRUE(server.waitForRequests(1));
        EXPECT_EQ(server.requests().at(0).method, "PUT");
        EXPECT_EQ(server.requests().at(0).body, "ab");
    }
}

TEST(URLSessionData, ReadsABodyThatEndsWithTheConnectionAndAChunkedOne) {
    // Neither answer has a Content-Length. In the first, the close of the connection marks the end
    // of the body. In the second, the chunk of 5 bytes "hello" and the chunk of 1 byte "!" join to
    // "hello!", and the chunk of size 0 ends it; the size lines must not show up in the result.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end", "until the end"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1\r\n!\r\n0\r\n\r\n",
         "hello!"},
    };
    for (const auto& [raw, expected] : cases) {
        TestHTTPServer server([raw = raw](const auto&) { return Reply{raw}; });
        EXPECT_EQ(text(load(requestFor(server.url("/"))).first), expected);
    }
}

TEST(URLSessionData, TimeOutIsTheIdleTimeBetweenBytes) {
    // The second member of Reply is `stall`: the request is read but no byte comes back, so the
    // idle time runs from the request to the 0.3 s limit.
    TestHTTPServer stalling([](const auto&) { return Reply{"", true}; });
    auto error = failureOf(requestFor(stalling.url("/"), 0.3));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Code::timedOut);
    // The numeric code and the domain are checked besides the enumerator because they are separate
    // values that callers can compare, and they match those of Foundation.
    EXPECT_EQ(error->errorCode(), -1001);
    EXPECT_STREQ(error->domain(), "NSURLErrorDomain");

    // A slow answer that never pauses for as long as the time-out is no time-out, though it
    // takes longer in all than the time-out.
    const std::string raw = TestHTTPServer::response(200, "OK", {}, "trickle");
    TestHTTPServer trickling([raw](const auto&) {
        // Dividing by 8 and adding 1 gives at most eight pieces, whatever the length. A response
        // of 80 bytes, say, goes out 11 bytes at a time in eight pieces with seven pauses of 250
        // ms: 1.75 s in all, past the 1.5 s limit, though no single gap comes near it.
        return Reply{raw, false, false, raw.size() / 8 + 1, std::chrono::milliseconds(250)};
    });
    auto [body, response] = load(requestFor(trickling.url("/"), 1.5));
    EXPECT_EQ(text(body), "trickle");
}

TEST(URLSessionData, RefusesAnythingButHTTPToLoopback) {
    struct Case {
        const char* url;
        Code code;
    };
    // The cases fail for different reasons: the scheme, a missing host ("http:/" has no authority
    // part), addresses outside loopback, a name under the reserved .invalid domain, and a port
    // above 65535. The two numeric addresses come from ranges reserved for documentation.
    const Case cases[] = {
        {"https://127.0.0.1:9/", Code::unsupportedURL},
        {"ftp://127.0.0.1/x", Code::unsupportedURL},
        {"file:///etc/hostname", Code::unsupportedURL},
        {"http:/no-host", Code::unsupportedURL},
        {"http://192.0.2.1:9/", Code::cannotConnectToHost},
        {"http://[2001:db8::1]:9/", Code::cannotConnectToHost},
        {"http://example.invalid/", Code::cannotFindHost},
        {"http://127.0.0.1:70000/", Code::badURL},
    };
    for (const auto& c : cases) {
        // The 5 s time-out replaces the default of 60, so a case that did wait on the network
        // would end sooner.
        auto error = failureOf(requestFor(c.url, 5));
        ASSERT_TRUE(error) << c.url;
        EXPECT_EQ(error->code(), c.code) << c.url;
    }
}

TEST(URLSessionData, MalformedRequestsAreRefusedBeforeAnythingIsSent) {
    // This server would answer 200, so a request that slipped through would show twice: as a
    // missing error in the loop and as an entry in requests() at the end.
    TestHTTPServer server(
        [](const auto&) { return Reply{TestHTTPServer::response(200, "OK", {}, "")}; });
    URLRequest injected = requestFor(server.url("/"));
    // Written out as it is, this value would end its header line at the CR LF and add a second
    // field, "Evil: 1".
    injected.setValue("x\r\nEvil: 1", "X-Note");
    URLRequest badName = requestFor(server.url("/"));
    // A space is not allowed in a field name.
    badName.setValue("1", "Bad Name");
    URLRequest badMethod = requestFor(server.url("/"));
    // The method is the first word of the request line, so a space in it would shift the target
    // and the version by one word.
    badMethod.httpMethod = "GE T";
    for (auto& request : {injected, badName, badMethod}) {
        auto error = failureOf(request);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), Code::badURL);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(URLSessionData, ServesTheWholeLoopbackRangeAndLocalhost) {
    TestHTTPServer server(
        [](const auto&) { return Reply{TestHTTPServer::response(200, "OK", {}, "ok")}; });
    const auto port = std::to_string(server.port());
    // Host names compare without case, so both spellings must be taken for loopback.
    for (const std::string host : {"localhost", "LocalHost"}) {
        EXPECT_EQ(text(load(requestFor("http://" + host + ":" + port + "/")).first), "ok") << host;
    }
    // Another address of 127/8 is loopback too: nothing listens there, so it is refused.
    auto error = failureOf(requestFor("http://127.0.0.2:" + port + "/"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Code::cannotConnectToHost);
}

TEST(URLSessionData, ConnectionRefusedAndLost) {
    // The port is learned from a server that is destroyed at the end of the inner block. That
    // gives a port number which was just valid but has no listener when the request is made.
    std::uint16_t closedPort;
    {
        TestHTTPServer gone([](const auto&) { return Reply{}; });
        closedPort = gone.port();
    }
    auto refused = failureOf(requestFor("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), Code::cannotConnectToHost);
    EXPECT_EQ(refused->errorCode(), -1004);

    // The third member of Reply is `closeWithoutAnswer`: here the connection is made and the
    // request is read, and only then does the peer hang up. That separates a lost connection from
    // the refused one above.
    TestHTTPServer hangsUp([](const auto&) { return Reply{"", false, true}; });
    auto lost = failureOf(requestFor(hangsUp.url("/")));
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->code(), Code::networkConnectionLost);

    // The peer does answer, but the first line is no HTTP status line, so the error is about the
    // response and not about the connection.
    TestHTTPServer garbage([](const auto&) { return Reply{"SPLAT\r\n\r\n"}; });
    auto bad = failureOf(requestFor(garbage.url("/")));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->code(), Code::badServerResponse);
}

// Records every callback, and whether it ran on the session's queue and overlapped another.
class RecordingDelegate : public URLSessionDelegate {
  public:
    // `sent` is what this one callback reports, `total` the sum up to and including it, and
    // `expected` the size of the whole body.
    struct Progress {
        std::int64_t sent, total, expected;
    };

    // `queue` has to be the queue given to the session, because enter() compares the running
    // thread against it. With a session that makes its own queue, offQueue says nothing useful.
    explicit RecordingDelegate(DispatchQueue queue) : queue_(std::move(queue)) {}

    void didSendBodyData(const URLSession&, const URLSessionTask&, std::int64_t sent,
                         std::int64_t total, std::int64_t expected) override {
        // enter() comes before the lock. With the lock first, a second callback running at the
        // same time would wait at the mutex until the first had left, and the overlap would go
        // unnoticed.
        enter();
        std::lock_guard lock(mutex_);
        progress.push_back({sent, total, expected});
        events.push_back("progress");
        leave();
    }
    void didCompleteWithError(const URLSession&, const URLSessionTask& task,
                              const std::optional<URLError>& error) override {
        enter();
        std::lock_guard lock(mutex_);
        events.push_back(error ? "error " + std::to_string(error->errorCode()) : "complete");
        // Kept so that a test can match the callback to the task it started.
        completedTask = task.taskIdentifier();
        leave();
    }
    void didReceiveData(const URLSession&, const URLSessionTask&,
                        const std::vector<std::uint8_t>& data) override {
        std::lock_guard lock(mutex_);
        events.push_back("data " + text(data));
    }
    void didBecomeInvalidWithError(const URLSession&, const std::optional<URLError>&) override {
        enter();
        {
            // The inner block releases the mutex before the promise is set, so a test that wakes
            // up on it does not have to wait for this lock.
            std::lock_guard lock(mutex_);
            events.push_back("invalid");
        }
        leave();
        // Set last, so "invalid" is already in `events` when a waiting test goes on. A promise can
        // be set only once: a second invalidation callback would make this throw.
        invalidated.set_value();
    }

    // Guards `progress`, `events` and `completedTask`, for the callbacks and for the tests that
    // read them. The two flags are atomic because enter() sets them without the lock.
    std::mutex mutex_;
    std::vector<Progress> progress;
    std::vector<std::string> events;
    std::uint64_t completedTask = 0;
    std::promise<void> invalidated;
    std::atomic<bool> offQueue{false};
    std::atomic<bool> overlapped{false};

  private:
    void enter() {
        // Both flags stay set once raised, so a test can look at them after the last callback.
        if (!onQueue(queue_)) offQueue = true;
        // exchange() returns the earlier value: true means another callback is still between its
        // enter() and leave().
        if (inside_.exchange(true)) overlapped = true;
    }
    void leave() { inside_ = false; }

    DispatchQueue queue_;
    std::atomic<bool> inside_{false};
};

class UploadTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = temp_.path().string(); }

    // A file of pseudo-random bytes; returns its hash.
    std::uint64_t makeFile(const std::string& name, std::size_t size) {
        // Seeded with the size, so a given size yields the same bytes in each run and a failure
        // can be repeated.
        std::mt19937_64 random(size);
        std::string data(size, '\0');
        for (auto& c : data)
            c = static_cast<char>(random());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before a task opens it.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << data;
        // The same function and starting value as the server's hash of a request body, so the two
        // can be compared directly without keeping the content.
        return TestHTTPServer::fnv1a(data.data(), data.size(), TestHTTPServer::kFnvOffset);
    }

    bmtest::TemporaryDirectory temp_{"bm-net"};
    std::string dir_;
};

TEST_F(UploadTest, StreamsTheFileWithOrderedProgressOnTheDelegateQueue) {
    // 5 MiB plus 12345 bytes, 5255225 in all: several progress reports are needed and the last one
    // is not a full block.
    const std::size_t size = 5 * 1024 * 1024 + 12345;
    const auto hash = makeFile("big file.bin", size);
    TestHTTPServer server([](const TestHTTPServer::Request& r) {
        return Reply{TestHTTPServer::response(200, "OK", {}, std::to_string(r.bodySize))};
    });
    DispatchQueue queue("upload test delegate");
    auto delegate = std::make_shared<RecordingDelegate>(queue);
    URLSession session(delegate, queue);

    URLRequest request = requestFor(server.url("/localapi/v0/file-put/n1/big%20file.bin"));
    request.httpMethod = "PUT";
    std::promise<
        std::tuple<std::optional<std::vector<std::uint8_t>>, std::optional<HTTPURLResponse>,
                   std::optional<URLError>, bool, std::size_t>>
        done;
    auto task = session.uploadTask(
        request, URL::fileURLWithPath(dir_ + "/big file.bin"),
        [&](auto data, auto response, auto error) {
            // Counted inside the completion handler and compared later with the final number; if
            // they are equal, no progress report came after the completion.
            std::size_t progressSoFar;
            {
                std::lock_guard lock(delegate->mutex_);
                progressSoFar = delegate->progress.size();
            }
            // onQueue() has to be called here, on the thread that runs the handler; on the test
            // thread it would be false.
            done.set_value({data, response, error, onQueue(queue), progressSoFar});
        });
    EXPECT_EQ(task.state(), URLSessionTask::State::suspended);
    task.resume();
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
    auto [data, response, error, completionOnQueue, progressBeforeCompletion] = result.get();

    // The message is evaluated only when the assertion fails, that is, only when `error` holds a
    // value.
    ASSERT_FALSE(error) << error->what();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_EQ(text(*data), std::to_string(size));
    EXPECT_TRUE(completionOnQueue);
    EXPECT_EQ(task.state(), URLSessionTask::State::completed);
    EXPECT_EQ(task.countOfBytesSent(), static_cast<std::int64_t>(size));

    ASSERT_TRUE(server.waitForRequests(1));
    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "PUT");
    // The size and the hash cover the whole body, whereas the server's copy in `body` stops at 64
    // KiB and could not show that the file arrived intact.
    EXPECT_EQ(seen.bodySize, size);
    EXPECT_EQ(seen.bodyHash, hash);
    EXPECT_EQ(seen.header("Content-Length"), std::to_string(size));
    EXPECT_FALSE(seen.header("Content-Type"));

    std::lock_guard lock(delegate->mutex_);
    // One report covers at most 1 MiB, as checked below, so 5255225 bytes take at least six: five
    // full ones make 5242880 and leave 12345.
    ASSERT_GE(delegate->progress.size(), 6u);
    EXPECT_EQ(progressBeforeCompletion, delegate->progress.size());
    std::int64_t sum = 0;
    for (const auto& p : delegate->progress) {
        EXPECT_GT(p.sent, 0);
        EXPECT_LE(p.sent, 1 << 20);
        sum += p.sent;
        EXPECT_EQ(p.total, sum);  // in order, nothing lost or repeated
        EXPECT_EQ(p.expected, static_cast<std::int64_t>(size));
    }
    EXPECT_EQ(sum, static_cast<std::int64_t>(size));
    EXPECT_FALSE(delegate->offQueue);
    EXPECT_FALSE(delegate->overlapped);
}

TEST_F(UploadTest, WithoutACompletionHandlerTheDelegateHearsTheEndThenInvalidation) {
    // 3000 bytes fit in a single report, which is why exactly one "progress" is expected below.
    makeFile("f", 3000);
    TestHTTPServer server(
        [](const auto&) { return Reply{TestHTTPServer::response(201, "Created", {}, "thanks")}; });
    auto delegate = std::make_shared<RecordingDelegate>(DispatchQueue("unused"));
    URLSession session(delegate);  // a queue of its own
    URLRequest request = requestFor(server.url("/up"));
    request.httpMethod = "PUT";
    auto task = session.uploadTask(request, URL::fileURLWithPath(dir_ + "/f"));
    task.resume();
    // Called while the upload may still be running: the task is allowed to finish, and the session
    // becomes invalid afterwards. New tasks are refused from this call on, which the next line
    // checks.
    session.finishTasksAndInvalidate();
    EXPECT_THROW(session.dataTask(request), std::logic_error);
    ASSERT_EQ(delegate->invalidated.get_future().wait_for(kWait), std::future_status::ready);
    std::lock_guard lock(delegate->mutex_);
    // The whole order matters here: the body is reported as sent before the answer's data arrives,
    // completion follows the data, and invalidation comes last.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"progress", "data thanks", "complete", "invalid"}));
    EXPECT_EQ(delegate->completedTask, task.taskIdentifier());
    EXPECT_EQ(session.delegate(), nullptr);  // let go once invalid
}

// A body file that cannot be read as a regular file fails the task at once, with its own
// reason, before anything is sent: opening a FIFO must not wait for a writer.
TEST_F(UploadTest, ABodyFileThatIsNotARegularFileFailsTheTask) {
    TestHTTPServer server(
        [](const auto&) { return Reply{TestHTTPServer::response(200, "OK", {}, "")}; });
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir_ + "/folder");
    // The FIFO and /dev/zero both exist and are not directories, yet neither has an end that a
    // Content-Length could be taken from. They share one code, while a missing file and a
    // directory have their own.
    const struct {
        std::string path;
        Code code;
        std::string description;
    } cases[] = {
        {dir_ + "/absent", Code::fileDoesNotExist, "The file doesn\u2019t exist."},
        {dir_ + "/fifo", Code::cannotOpenFile, "The file couldn\u2019t be opened."},
        {"/dev/zero", Code::cannotOpenFile, "The file couldn\u2019t be opened."},
        {dir_ + "/folder", Code::fileIsDirectory, "The file is a directory."},
    };
    for (const auto& c : cases) {
        // The handler shares ownership of the promise, so it can still be set if a failed
        // assertion has already left the test.
        auto done = std::make_shared<std::promise<std::optional<URLError>>>();
        auto task = URLSession::shared().uploadTask(
            requestFor(server.url("/up")), URL::fileURLWithPath(c.path),
            [done](auto, auto, auto error) { done->set_value(error); });
        task.resume();
        auto future = done->get_future();
        ASSERT_EQ(future.wait_for(kWait), std::future_status::ready) << c.path;
        auto error = future.get();
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->code(), c.code) << c.path;
        EXPECT_EQ(error->localizedDescription(), c.description) << c.path;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(URLSessionCancel, CancelEndsARunningOrSuspendedTaskWithCancelled) {
    TestHTTPServer stalling([](const auto&) { return Reply{"", true}; });
    std::promise<std::optional<URLError>> running;
    auto task =
        URLSession::shared().dataTask(requestFor(stalling.url("/wait")),
                                      [&](auto, auto, auto error) { running.set_value(error); });
    task.resume();
    // Without this wait, cancel() could come before the request was sent, and the case of a task
    // in flight would not be tested.
    ASSERT_TRUE(stalling.waitForRequests(1));
    task.cancel();
    auto future = running.get_future();
    ASSERT_EQ(future.wait_for(kWait), std::future_status::ready);
    auto error = future.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode(), -999);
    EXPECT_EQ(task.state(), URLSessionTask::State::completed);

    std::promise<std::optional<URLError>> suspended;
    auto never = URLSession::shared().dataTask(requestFor(stalling.url("/never")),
                                               [&](auto, auto, auto e) { suspended.set_value(e); });
    // This task was never resumed, yet cancel() still has to call its completion handler, and the
    // resume() after it must not start anything.
    never.cancel();
    never.resume();  // too late: nothing is sent
    auto second = suspended.get_future().get();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code(), Code::cancelled);
    // Only "/wait" reached the server; a second entry would mean that "/never" was sent after all.
    EXPECT_EQ(stalling.requests().size(), 1u);
}

TEST(URLSessionCancel, CancellingTheAwaitingTaskCancelsTheRequest) {
    TestHTTPServer stalling([](const auto&) { return Reply{"", true}; });
    auto outcome = std::make_shared<std::promise<std::string>>();
    platform::concurrency::Task<void> waiting(
        platform::concurrency::sharedPool().get_executor(),
        [outcome, url = stalling.url("/wait")]() -> asio::awaitable<void> {
            // The handlers tell three ends apart. Cancelling the surrounding task must surface as
            // an exception other than URLError, so the URLError handler comes first and writes a
            // different text, which would fail the comparison below.
            try {
                co_await URLSession::shared().data(requestFor(url));
                outcome->set_value("answered");
            } catch (const URLError& e) {
                outcome->set_value(std::string("URLError ") + e.what());
            } catch (const std::exception&) {
                outcome->set_value("cancelled");
            }
        });
    ASSERT_TRUE(stalling.waitForRequests(1));
    waiting.cancel();
    auto result = outcome->get_future();
    ASSERT_EQ(result.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(result.get(), "cancelled");
    EXPECT_TRUE(stalling.waitForHangUps(1));  // the connection was closed, not left to run
}

TEST(URLSessionCancel, InvalidateAndCancelEndsRunningTasksThenTheSession) {
    TestHTTPServer stalling([](const auto&) { return Reply{"", true}; });
    DispatchQueue queue("invalidate test");
    auto delegate = std::make_shared<RecordingDelegate>(queue);
    URLSession session(delegate, queue);
    // The returned handles are dropped at once, so the session itself has to keep its running
    // tasks alive. Without completion handlers, their ends go to the delegate.
    session.dataTask(requestFor(stalling.url("/a"))).resume();
    session.dataTask(requestFor(stalling.url("/b"))).resume();
    ASSERT_TRUE(stalling.waitForRequests(2));
    session.invalidateAndCancel();
    ASSERT_EQ(delegate->invalidated.get_future().wait_for(kWait), std::future_status::ready);
    std::lock_guard lock(delegate->mutex_);
    // Both tasks leave the same text, so it does not matter which ends first, only that "invalid"
    // comes after both.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"error -999", "error -999", "invalid"}));
    EXPECT_FALSE(delegate->offQueue);
}

// --- Connections per host ------------------------------------------------------------------

// Loads every request at once on `session`; the statuses in request order (0 for an error).
std::vector<int> loadAll(const URLSession& session, const std::vector<URLRequest>& requests) {
    // Sized once and not resized afterwards, so the handlers can refer to their element by index.
    // The function waits for each future before it returns, which keeps the vector alive while
    // handlers use it.
    std::vector<std::promise<int>> done(requests.size());
    std::vector<URLSessionTask> tasks;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        tasks.push_back(session.dataTask(requests[i], [&done, i](auto, auto response, auto) {
            done[i].set_value(response ? response->statusCode() : 0);
        }));
    }
    // Resumed in a second pass, in request order. The test with a limit of one connection relies
    // on this order.
    for (const auto& task : tasks)
        task.resume();
    std::vector<int> statuses;
    for (auto& d : done) {
        auto future = d.get_future();
        EXPECT_EQ(future.wait_for(kWait), std::future_status::ready);
        statuses.push_back(future.get());
    }
    return statuses;
}

TEST(URLSessionConnections, AtMostTheLimitPerHostOpenAndKeptAliveOnesCarryTheRest) {
    EXPECT_EQ(URLSession::shared().configuration().httpMaximumConnectionsPerHost, 6);
    EXPECT_EQ(URLSession().configuration().httpMaximumConnectionsPerHost, 6);
    for (const int limit : {6, 2, 1}) {
        SCOPED_TRACE(limit);
        // With keepAlive the server leaves connections open after an answer. Without it, 60
        // requests would need 60 connections and the check of connectionsAccepted() could not
        // hold.
        TestHTTPServer server(
            [](const TestHTTPServer::Request&) {
                // Slow enough that the tasks pile up on the connections.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return Reply{TestHTTPServer::response(200, "OK", {}, "fine")};
            },
            {.backlog = 5, .keepAlive = true});
        platform::net::URLSessionConfiguration configuration;
        configuration.httpMaximumConnectionsPerHost = limit;
        URLSession session(configuration, nullptr);
        std::vector<URLRequest> requests;
        for (int i = 0; i < 60; ++i)
            requests.push_back(requestFor(server.url("/r" + std::to_string(i))));
        EXPECT_EQ(loadAll(session, requests), std::vector<int>(60, 200));
        ASSERT_TRUE(server.waitForRequests(60));
        // The two bounds differ: this one limits the connections open at the same time, the next
        // one limits how many were opened during the whole run, so it fails if connections are
        // dropped and replaced.
        EXPECT_LE(server.mostConnectionsAtOnce(), static_cast<std::size_t>(limit));
        // Never closed and opened again while there was work for them.
        EXPECT_LE(server.connectionsAccepted(), static_cast<std::size_t>(limit));
        // The queue keeps the order in which the tasks were resumed.
        if (limit == 1) {
            // On a single connection requests go one after another, so the server's record is the
            // order of sending. With two or more, neighbouring requests may be recorded in either
            // order, so the check is made for a limit of 1 only.
            const auto seen = server.requests();
            for (std::size_t i = 0; i < seen.size(); ++i)
                EXPECT_EQ(seen[i].target, "/r" + std::to_string(i));
        }
        session.finishTasksAndInvalidate();
    }
}

TEST(URLSessionConnections, ConnectionsTheServerClosesAreNotReused) {
    // This server hangs up after every answer, with or without saying so; a connection found
    // closed is replaced, and the request it failed on goes again on a new one.
    TestHTTPServer server([](const TestHTTPServer::Request& r) {
        const bool says = r.target == "/says";
        return Reply{TestHTTPServer::response(
            200, "OK",
            says ? std::vector<std::pair<std::string, std::string>>{{"Connection", "close"}}
                 : std::vector<std::pair<std::string, std::string>>{},
            "x")};
    });
    URLSession session;
    // load() goes through the shared session, not `session`. Odd numbers ask for "/says" and even
    // ones for "/quiet", so announced and silent closes alternate on the same host.
    for (int i = 0; i < 20; ++i) {
        auto [data, response] = load(requestFor(server.url(i % 2 ? "/says" : "/quiet")));
        EXPECT_EQ(response.statusCode(), 200);
    }
    std::vector<URLRequest> requests(12, requestFor(server.url("/quiet")));
    EXPECT_EQ(loadAll(session, requests), std::vector<int>(12, 200));
    // 20 single loads and 12 parallel ones make 32. More would mean that a request sent again on a
    // new connection had already been read by the server the first time.
    EXPECT_EQ(server.requests().size(), 32u);
    session.finishTasksAndInvalidate();
}

TEST(URLSessionConnections, ATaskWaitingForAConnectionCanBeCancelled) {
    TestHTTPServer server(
        [](const TestHTTPServer::Request& r) {
            if (r.target == "/stall") return Reply{"", true};
            return Reply{TestHTTPServer::response(200, "OK", {}, "")};
        },
        {.keepAlive = true});
    platform::net::URLSessionConfiguration configuration;
    // With one connection per host, the stalled request holds it and the next task has to queue.
    configuration.httpMaximumConnectionsPerHost = 1;
    URLSession session(configuration, nullptr);
    std::promise<std::optional<URLError>> first, queued, after;
    auto stalled = session.dataTask(requestFor(server.url("/stall")),
                                    [&](auto, auto, auto error) { first.set_value(error); });
    stalled.resume();
    // Makes sure "/stall" holds the connection before "/waits" is resumed, so that the latter is
    // really queued when it is cancelled.
    ASSERT_TRUE(server.waitForRequests(1));
    auto waiting = session.dataTask(requestFor(server.url("/waits")),
                                    [&](auto, auto, auto error) { queued.set_value(error); });
    waiting.resume();
    waiting.cancel();
    auto queuedError = queued.get_future();
    ASSERT_EQ(queuedError.wait_for(kWait), std::future_status::ready);
    auto error = queuedError.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Code::cancelled);

    // The stalled task's end frees the one connection for the next task.
    auto next = session.dataTask(requestFor(server.url("/next")),
                                 [&](auto, auto, auto error) { after.set_value(error); });
    // Resumed before the stalled task is cancelled, so it is already waiting when the connection
    // becomes free.
    next.resume();
    stalled.cancel();
    auto afterError = after.get_future();
    ASSERT_EQ(afterError.wait_for(kWait), std::future_status::ready);
    EXPECT_FALSE(afterError.get());
    EXPECT_EQ(first.get_future().get()->code(), Code::cancelled);
    // The two requests are "/stall" and "/next"; "/waits" must not appear, as it was cancelled
    // while queued.
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.requests().back().target, "/next");
    // The stalled connection cannot be used again, since its answer never came, so "/next" needs a
    // second one.
    EXPECT_EQ(server.connectionsAccepted(), 2u);
    session.finishTasksAndInvalidate();
}

TEST(URLRequest, HeaderFieldsMatchWithoutCase) {
    URLRequest request = requestFor("http://127.0.0.1/");
    EXPECT_EQ(request.timeoutInterval, 60);
    EXPECT_EQ(request.cachePolicy, platform::net::CachePolicy::useProtocolCachePolicy);
    request.setValue("a", "X-One");
    // addValue() finds the field under another spelling and appends to it: "a" becomes "a, b",
    // still one field.
    request.addValue("b", "x-one");
    request.setValue("c", "X-Two");
    EXPECT_EQ(request.value("X-ONE"), "a, b");
    // Setting nullopt removes the field, again without regard to case, which leaves "X-Two" as the
    // only entry, at index 0.
    request.setValue(std::nullopt, "x-one");
    ASSERT_EQ(request.allHTTPHeaderFields().size(), 1u);
    EXPECT_EQ(request.allHTTPHeaderFields()[0].first, "X-Two");
}

}  // namespace
