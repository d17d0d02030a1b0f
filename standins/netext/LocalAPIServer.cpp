#include "standins/netext/LocalAPIServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/concurrency/Runtime.h"
#include "standins/netext/InboxFile.h"
#include "standins/netext/LocalAPIRoutes.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kChunk = 1 << 20;
// A body we refuse is still read when it is small, so that the client sees our answer rather
// than a reset; a larger one ends the connection after the answer.
constexpr std::uint64_t kDrainLimit = 1 << 20;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

std::string_view sv(beast::string_view s) {
    return {s.data(), s.size()};
}

std::optional<std::string_view> header(const http::request<http::buffer_body>& req,
                                       std::string_view name) {
    auto it = req.find(beast::string_view(name.data(), name.size()));
    if (it == req.end()) return std::nullopt;
    return sv(it->value());
}

// Fills `data` with up to `size` bytes of the socket, stopping early only when a large part
// arrived; 0 when the peer went away. The reads are ours, not a composed operation, so that
// the coroutine wakes only when the kernel holds a good deal (SO_RCVLOWAT), not once for every
// segment that arrives.
asio::awaitable<std::size_t> readPiece(tcp::socket& socket, char* data, std::size_t size) {
    constexpr std::size_t kEnough = 256 * 1024;
    beast::error_code ec;
    socket.native_non_blocking(true, ec);
    if (ec) co_return 0;
    const int fd = socket.native_handle();
    std::size_t filled = 0;
    int lowWater = 1;
    while (filled < size) {
        const auto n = ::recv(fd, data + filled, size - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) break;
        if (filled >= kEnough) break;
        // Never more than is still to come, or the wait would outlast the body.
        const int want = static_cast<int>(std::min(kEnough, size - filled));
        if (want != lowWater) {
            lowWater = want;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
        }
        auto [waitError] = co_await socket.async_wait(tcp::socket::wait_read, kTuple);
        if (waitError) break;
    }
    if (lowWater != 1) {
        lowWater = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
    }
    co_return filled;
}

// The upload threads: a body of known length goes from the socket into its file, is made
// durable and answered all on one of them, with no hand-off between those steps; the thread
// waits for the socket itself (poll), woken by the kernel as the bytes arrive.
struct UploadWork {
    UploadWork() : stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~UploadWork() {
        end();
        if (stop >= 0) ::close(stop);
    }
    // Uploads under way give up (their partial files removed) and the threads end; a join
    // that cannot hang on a client.
    void end() {
        const std::uint64_t one = 1;
        if (stop >= 0) (void)!::write(stop, &one, sizeof one);
        pool.join();
    }
    UploadWork(const UploadWork&) = delete;
    UploadWork& operator=(const UploadWork&) = delete;

    // As many uploads at once as a client would sensibly make; more wait for a thread, their
    // bytes held by the sockets meanwhile.
    asio::thread_pool pool{32};
    const int stop;
};

// A client that sends nothing for this long is gone.
constexpr int kIdleMs = 60'000;
// How long an upload thread waits for a connection's next request before it hands the
// connection back: a client that sends files one after another follows up at once.
constexpr int kLingerMs = 5;

// Waits until `fd` is ready for `events`; false when the server stops or the peer was idle for
// too long. An error or hang-up counts as ready: the next call on the socket reports it.
bool waitFor(int fd, short events, int stop) {
    pollfd fds[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, stop >= 0 ? 2 : 1, kIdleMs);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && fds[1].revents == 0;
    }
}

// Sends all of `bytes` from an upload thread; false when the peer went away.
bool sendFully(int fd, std::string_view bytes, int stop) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto n = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, stop)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Lets the socket wake its reader only once `want` bytes wait (1: at once).
class LowWater {
  public:
    explicit LowWater(int fd) : fd_(fd) {}
    ~LowWater() { set(1); }
    LowWater(const LowWater&) = delete;
    LowWater& operator=(const LowWater&) = delete;
    void set(int want) {
        if (want == current_) return;
        current_ = want;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVLOWAT, &current_, sizeof current_);
    }

  private:
    int fd_;
    int current_ = 1;
};

// A pipe of the largest size, non-blocking at both ends.
class ThreadPipe {
  public:
    ThreadPipe() { open(); }
    ~ThreadPipe() { close(); }
    ThreadPipe(const ThreadPipe&) = delete;
    ThreadPipe& operator=(const ThreadPipe&) = delete;

    bool ready() const { return ends_[0] >= 0; }
    int error() const { return error_; }
    int in() const { return ends_[1]; }
    int out() const { return ends_[0]; }
    // Drops whatever it holds.
    void renew() {
        close();
        open();
    }

  private:
    void open() {
        if (::pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0) {
            error_ = errno;
            ends_[0] = ends_[1] = -1;
            return;
        }
        ::fcntl(ends_[1], F_SETPIPE_SZ, static_cast<int>(kChunk));
    }
    void close() {
        for (int& end : ends_) {
            if (end >= 0) ::close(end);
            end = -1;
        }
    }
    int ends_[2] = {-1, -1};
    int error_ = 0;
};

// An upload's body of known length, moved from the socket (non-blocking) into `file` with
// splice: the kernel hands the received pages on through a pipe, so no byte of it passes
// through this process. When the file fails, `failure` says why and the rest is read and
// dropped. False when the peer went away. Runs on an upload thread.
bool spliceBody(int fd, std::uint64_t left, std::optional<InboxFile>& file,
                std::optional<std::string>& failure, std::vector<char>& chunk, int stop) {
    // Woken only when a good deal waits, not once for every segment that arrives.
    constexpr std::size_t kEnough = 256 * 1024;
    // The disk is asked to write this much at a time as it arrives.
    constexpr std::uint64_t kWritebackStep = 8 << 20;
    if (left == 0) return true;
    // Set up once per upload thread at its largest size, not for every upload; empty between
    // uploads, and made anew after a failure, so that no byte can reach the next file.
    thread_local ThreadPipe pipe;
    if (file && !pipe.ready()) pipe.renew();
    if (file && !pipe.ready()) {
        failure = std::error_code(pipe.error(), std::generic_category()).message();
        file.reset();
    }
    LowWater lowWater(fd);
    std::uint64_t sinceWriteback = 0;
    while (left > 0) {
        ssize_t n;
        if (file) {
            n = ::splice(fd, nullptr, pipe.in(), nullptr,
                         static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, left)),
                         SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        } else {
            n = ::recv(fd, chunk.data(),
                       static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), left)), 0);
        }
        if (n > 0) {
            left -= static_cast<std::uint64_t>(n);
            if (!file) continue;
            try {
                file->writeFromPipe(pipe.out(), static_cast<std::size_t>(n));
                sinceWriteback += static_cast<std::uint64_t>(n);
                if (sinceWriteback >= kWritebackStep) {
                    file->startWriteback();
                    sinceWriteback = 0;
                }
            } catch (const std::system_error& e) {
                failure = e.code().message();
                file.reset();
                pipe.renew();
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        // Never more than is still to come, or the wait would outlast the body.
        lowWater.set(static_cast<int>(std::min<std::uint64_t>(kEnough, left)));
        if (!waitFor(fd, POLLIN, stop)) return false;
    }
    return true;
}

// Reads the rest of the body in chunks, handing each to `sink`. False when the peer went away.
// A body of known length is read straight from the socket into `chunk`, a piece of up to
// 1 MiB at a time; Beast's body handling would copy every byte once more.
template <class Sink>
asio::awaitable<bool> readBody(tcp::socket& socket, beast::flat_buffer& buffer,
                               http::request_parser<http::buffer_body>& parser,
                               std::vector<char>& chunk, Sink sink) {
    if (parser.is_done()) co_return true;
    if (!parser.chunked() && parser.content_length()) {
        std::uint64_t left = *parser.content_length();
        // What came with the header.
        const auto early = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
        if (early > 0) {
            sink(static_cast<const char*>(buffer.data().data()), early);
            buffer.consume(early);
            left -= early;
        }
        while (left > 0) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), left));
            const auto n = co_await readPiece(socket, chunk.data(), want);
            if (n == 0) co_return false;
            sink(chunk.data(), n);
            left -= n;
        }
        co_return true;
    }
    while (!parser.is_done()) {
        auto& body = parser.get().body();
        body.data = chunk.data();
        body.size = chunk.size();
        auto [ec, n] = co_await http::async_read(socket, buffer, parser, kTuple);
        (void)n;
        if (ec == http::error::need_buffer) ec = {};
        if (ec) co_return false;
        sink(chunk.data(), chunk.size() - parser.get().body().size);
    }
    co_return true;
}

// Sends bytes; false when the peer went away. Straight into the socket, which nearly always
// takes them at once, rather than as an operation that completes through the pool.
asio::awaitable<bool> writeBytes(tcp::socket& socket, std::string_view bytes) {
    beast::error_code ec;
    socket.native_non_blocking(true, ec);
    if (ec) co_return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto n = ::send(socket.native_handle(), bytes.data() + written,
                              bytes.size() - written, MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto [waitError] = co_await socket.async_wait(tcp::socket::wait_write, kTuple);
            if (waitError) co_return false;
        } else {
            co_return false;
        }
    }
    co_return true;
}

// An answer as it goes on the wire.
std::string answerText(const LocalAPIRoutes& routes, const LocalAPIReply& reply, unsigned version,
                       bool keepAlive) {
    http::response<http::string_body> res{static_cast<http::status>(reply.status), version};
    res.set(http::field::server, "bm-netext");
    if (!reply.contentType.empty()) res.set(http::field::content_type, reply.contentType);
    if (reply.status <= 299) res.set("Brindlemesh-Version", routes.version());
    if (reply.challenge) res.set(http::field::www_authenticate, "Basic realm=\"localapi\"");
    res.body() = reply.body;
    res.keep_alive(keepAlive);
    res.prepare_payload();
    std::ostringstream text;
    text << res;
    return text.str();
}

std::string hexLength(std::size_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "%zx", n);
    return text;
}

// The notification bus: a chunked answer whose pieces follow the script, then its end.
asio::awaitable<void> streamNwkBus(tcp::socket& socket, const NwkBusScript& script,
                                   const std::string& version) {
    std::string head =
        "HTTP/1.1 200 OK\r\nServer: bm-netext\r\nContent-Type: application/json\r\n"
        "Brindlemesh-Version: " +
        version + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    if (!co_await writeBytes(socket, head)) co_return;
    asio::steady_timer timer(socket.get_executor());
    const auto chunks = script.chunks();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0 && script.delay.count() > 0) {
            timer.expires_after(script.delay);
            co_await timer.async_wait(kTuple);
        }
        const std::string& chunk = chunks[i];
        if (!co_await writeBytes(socket, hexLength(chunk.size()) + "\r\n" + chunk + "\r\n")) {
            co_return;
        }
    }
    beast::error_code ignored;
    switch (script.end) {
        case NwkBusScript::End::close:
            co_await writeBytes(socket, "0\r\n\r\n");
            socket.shutdown(tcp::socket::shutdown_send, ignored);
            break;
        case NwkBusScript::End::error: {
            // A chunk announced and cut short, then a reset: the client's read fails mid-body.
            if (script.delay.count() > 0) {
                timer.expires_after(script.delay);
                co_await timer.async_wait(kTuple);
            }
            co_await writeBytes(socket, "40\r\n{\"Cut\":");
            socket.set_option(asio::socket_base::linger(true, 0), ignored);
            socket.close(ignored);
            break;
        }
        case NwkBusScript::End::hold: {
            // Until the client goes: whatever it sends is read and dropped.
            char sink[512];
            for (;;) {
                auto [ec, n] = co_await socket.async_read_some(asio::buffer(sink), kTuple);
                (void)n;
                if (ec) break;
            }
            break;
        }
    }
}

// Runs `work` on `pool` and comes back to the caller's executor: for the blocking calls (such
// as fsync) that would stall the shared pool's threads.
template <class Work>
asio::awaitable<void> offload(asio::thread_pool& pool, Work work) {
    co_await asio::post(asio::bind_executor(pool.get_executor(), asio::use_awaitable));
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await asio::post(asio::use_awaitable);
    if (failure) std::rethrow_exception(failure);
}

using RequestParser = http::request_parser<http::buffer_body>;

std::unique_ptr<RequestParser> newParser() {
    auto parser = std::make_unique<RequestParser>();
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    return parser;
}

// An upload whose whole rest an upload thread can take: a body of known length, answered at
// once; with `expecting`, also one that waits for a word before its body (which the caller
// then says).
const LocalAPIUpload* simpleUpload(const LocalAPIRoute& route, const RequestParser& parser,
                                   bool expecting) {
    const auto* upload = std::get_if<LocalAPIUpload>(&route.action);
    if (!upload || upload->fault || route.delay.count() > 0) return nullptr;
    if (parser.is_done() || parser.chunked() || !parser.content_length()) return nullptr;
    if (!expecting && header(parser.get(), "Expect")) return nullptr;
    return upload;
}

bool expectsContinue(const RequestParser& parser) {
    const auto expect = header(parser.get(), "Expect");
    return expect && *expect == "100-continue";
}

LocalAPIRoute routeOf(const LocalAPIRoutes& routes, const RequestParser& parser) {
    const auto& req = parser.get();
    return routes.route(sv(req.method_string()), sv(req.target()), header(req, "Authorization"),
                        header(req, "Brindlemesh-Cap"));
}

// On an upload thread: reads the next request's header when it comes within `waitMs`; true
// once it is parsed. False leaves what came in `buffer` (and the parser untouched) for the
// connection's coroutine, which also sees any error or end of the connection.
bool readHeaderSoon(int fd, beast::flat_buffer& buffer, RequestParser& parser, int stop,
                    int waitMs) {
    for (;;) {
        if (buffer.size() > 0) {
            beast::error_code ec;
            const auto used = parser.put(buffer.data(), ec);
            buffer.consume(used);
            if (parser.is_header_done()) return true;
            if (ec && ec != http::error::need_more) return false;
        }
        const auto space = buffer.prepare(64 * 1024);
        const auto n = ::recv(fd, space.data(), space.size(), 0);
        if (n > 0) {
            buffer.commit(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        const int ready = ::poll(fds, stop >= 0 ? 2 : 1, waitMs);
        if (ready <= 0 || fds[1].revents != 0) return false;
    }
}

// The answer to an upload whose body has been read: stored (synced, in place), there already,
// or why not. Blocks on the disk when it stores.
LocalAPIReply landUpload(const LocalAPIRoutes& routes, const LocalAPIUpload& upload,
                         std::optional<InboxFile>& file,
                         const std::optional<std::string>& failure) {
    if (failure) return routes.uploadFailed(upload, *failure);
    if (!file) return routes.uploadFinished(upload, LocalAPIRoutes::UploadOutcome::alreadyThere);
    try {
        const bool stored = file->commit();
        return routes.uploadFinished(upload, stored ? LocalAPIRoutes::UploadOutcome::stored
                                                    : LocalAPIRoutes::UploadOutcome::alreadyThere);
    } catch (const std::system_error& e) {
        return routes.uploadFailed(upload, e.code().message());
    }
}

// An upload's rest on an upload thread: the partial file, the body, the sync, the answer.
struct Landing {
    bool peerThere = false;
    bool sent = false;
};

Landing landOnThread(const LocalAPIRoutes& routes, const LocalAPIUpload& upload,
                     RequestParser& parser, beast::flat_buffer& buffer, std::vector<char>& chunk,
                     int fd, int stop, bool keepAlive) {
    std::optional<std::string> failure;
    std::optional<InboxFile> file;
    std::error_code statusError;
    const bool alreadyThere =
        std::filesystem::exists(std::filesystem::symlink_status(upload.destination, statusError));
    if (!alreadyThere) {
        try {
            file.emplace(upload.destination);
        } catch (const std::system_error& e) {
            failure = e.code().message();
        }
    }
    std::uint64_t left = *parser.content_length();
    // What came with the header.
    const auto early = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
    if (file && early > 0) {
        try {
            file->write(buffer.data().data(), early);
        } catch (const std::system_error& e) {
            failure = e.code().message();
            file.reset();
        }
    }
    buffer.consume(early);
    left -= early;
    Landing landing;
    landing.peerThere = spliceBody(fd, left, file, failure, chunk, stop);
    // Here, not with a coroutine: a server that stops ends no more coroutines, yet leaves no
    // partial file behind.
    if (!landing.peerThere) return landing;
    const LocalAPIReply reply = landUpload(routes, upload, file, failure);
    landing.sent =
        sendFully(fd, answerText(routes, reply, parser.get().version(), keepAlive), stop);
    return landing;
}

asio::awaitable<void> serve(std::shared_ptr<const LocalAPIRoutes> routes, tcp::socket socket,
                            UploadWork& uploads) {
    beast::error_code ignored;
    // Answers and their small bodies go out at once; Nagle would wait for an acknowledgement.
    socket.set_option(tcp::no_delay(true), ignored);
    beast::flat_buffer buffer;
    buffer.reserve(kChunk);
    std::vector<char> chunk(kChunk);
    // A request whose header an upload thread has read already.
    std::unique_ptr<RequestParser> next;
    for (;;) {
        std::unique_ptr<RequestParser> current = next ? std::move(next) : newParser();
        RequestParser& parser = *current;
        if (!parser.is_header_done()) {
            auto [ec, n] = co_await http::async_read_header(socket, buffer, parser, kTuple);
            (void)n;
            if (ec) co_return;  // closed, or not HTTP
        }
        auto& req = parser.get();
        bool keepAlive = req.keep_alive();
        const LocalAPIRoute route = routeOf(*routes, parser);

        if (const auto* simple = simpleUpload(route, parser, true)) {
            if (expectsContinue(parser)) {
                http::response<http::empty_body> proceed{http::status::continue_, req.version()};
                auto [wec, wn] = co_await http::async_write(socket, proceed, kTuple);
                (void)wn;
                if (wec) co_return;
            }
            beast::error_code ec;
            socket.native_non_blocking(true, ec);
            if (ec) co_return;
            // This upload and those that follow it on the connection without a pause, on an
            // upload thread: no hand-off between one answer and the next request.
            bool open = true;
            co_await offload(uploads.pool, [&] {
                const int fd = socket.native_handle();
                const LocalAPIUpload* upload = simple;
                std::optional<LocalAPIRoute> following;
                std::unique_ptr<RequestParser> owned;
                RequestParser* at = &parser;
                for (;;) {
                    const bool alive = at->keep_alive();
                    const Landing landing =
                        landOnThread(*routes, *upload, *at, buffer, chunk, fd, uploads.stop, alive);
                    if (!landing.peerThere || !landing.sent || !alive) {
                        if (landing.peerThere) ::shutdown(fd, SHUT_WR);
                        open = false;
                        return;
                    }
                    next = newParser();
                    if (!readHeaderSoon(fd, buffer, *next, uploads.stop, kLingerMs)) return;
                    following = routeOf(*routes, *next);
                    upload = simpleUpload(*following, *next, false);
                    // Anything else is the coroutine's, header and all.
                    if (!upload) return;
                    owned = std::move(next);
                    at = owned.get();
                }
            });
            if (!open) co_return;
            continue;
        }

        if (const auto* stream = std::get_if<LocalAPIStream>(&route.action)) {
            if (route.delay.count() > 0) {
                asio::steady_timer timer(socket.get_executor(), route.delay);
                co_await timer.async_wait(kTuple);
            }
            // The stream is the connection's last answer.
            co_await streamNwkBus(socket, stream->script, routes->version());
            co_return;
        }

        LocalAPIReply reply;
        if (const auto* upload = std::get_if<LocalAPIUpload>(&route.action)) {
            if (expectsContinue(parser)) {
                http::response<http::empty_body> proceed{http::status::continue_, req.version()};
                auto [wec, wn] = co_await http::async_write(socket, proceed, kTuple);
                (void)wn;
                if (wec) co_return;
            }
            std::optional<std::string> failure;
            std::optional<InboxFile> file;
            bool alreadyThere = false;
            // The partial file, unless a file of that name is there already.
            auto open = [&] {
                if (upload->fault) return;
                std::error_code statusError;
                alreadyThere = std::filesystem::exists(
                    std::filesystem::symlink_status(upload->destination, statusError));
                if (alreadyThere) return;
                try {
                    file.emplace(upload->destination);
                } catch (const std::system_error& e) {
                    failure = e.code().message();
                }
            };
            auto sink = [&](const char* data, std::size_t size) {
                if (!file || size == 0) return;
                try {
                    file->write(data, size);
                } catch (const std::system_error& e) {
                    failure = e.code().message();
                    file.reset();
                }
            };
            // The rest of the uploads: refused by a fault, chunked, empty or to be answered
            // late.
            open();
            if (!co_await readBody(socket, buffer, parser, chunk, sink)) co_return;
            if (upload->fault) {
                reply = *upload->fault;
            } else if (failure || alreadyThere) {
                reply = landUpload(*routes, *upload, file, failure);
            } else {
                // Stored with its sync, which waits on the disk: elsewhere.
                co_await offload(uploads.pool,
                                 [&] { reply = landUpload(*routes, *upload, file, failure); });
            }
        } else {
            reply = std::get<LocalAPIReply>(route.action);
            if (!parser.is_done()) {
                auto length = parser.content_length_remaining();
                if (reply.status != 401 && length && *length <= kDrainLimit) {
                    auto discard = [](const char*, std::size_t) {};
                    if (!co_await readBody(socket, buffer, parser, chunk, discard)) co_return;
                } else {
                    keepAlive = false;
                }
            }
        }

        if (route.delay.count() > 0) {
            asio::steady_timer timer(socket.get_executor(), route.delay);
            co_await timer.async_wait(kTuple);
        }
        const bool sent =
            co_await writeBytes(socket, answerText(*routes, reply, req.version(), keepAlive));
        if (!sent || !keepAlive) {
            beast::error_code ignored;
            socket.shutdown(tcp::socket::shutdown_send, ignored);
            co_return;
        }
    }
}

void reportEscaped(std::exception_ptr error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bm-netext: connection failed: %s\n", e.what());
    }
}

}  // namespace

struct LocalAPIServer::Impl {
    Impl(asio::any_io_executor ex, std::shared_ptr<const LocalAPIRoutes> r)
        : executor(ex), acceptor(ex), routes(std::move(r)) {}

    asio::any_io_executor executor;
    tcp::acceptor acceptor;
    std::shared_ptr<const LocalAPIRoutes> routes;
    std::uint16_t port = 0;
    // Upload bodies and their syncs: one upload's wait for the disk holds up no other, and
    // concurrent ones share the file system's commits.
    UploadWork uploads;
};

namespace {

asio::awaitable<void> acceptLoop(std::shared_ptr<LocalAPIServer::Impl> impl);

}  // namespace

LocalAPIServer::LocalAPIServer(asio::any_io_executor executor,
                               std::shared_ptr<const LocalAPIRoutes> routes)
    : impl_(std::make_shared<Impl>(std::move(executor), std::move(routes))) {}

LocalAPIServer::~LocalAPIServer() {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->uploads.end();
}

void LocalAPIServer::start() {
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(asio::socket_base::max_listen_connections);
    impl_->port = impl_->acceptor.local_endpoint().port();
    asio::co_spawn(impl_->executor, acceptLoop(impl_), reportEscaped);
}

std::uint16_t LocalAPIServer::port() const {
    return impl_->port;
}

namespace {

asio::awaitable<void> acceptLoop(std::shared_ptr<LocalAPIServer::Impl> impl) {
    for (;;) {
        // Each connection on a strand of its own: uploads in parallel use several threads.
        auto strand = asio::make_strand(platform::concurrency::sharedPool());
        auto [ec, socket] = co_await impl->acceptor.async_accept(strand, kTuple);
        if (ec == asio::error::operation_aborted || !impl->acceptor.is_open()) co_return;
        if (ec) continue;
        asio::co_spawn(strand, serve(impl->routes, std::move(socket), impl->uploads),
                       [impl](std::exception_ptr e) { reportEscaped(e); });
    }
}

}  // namespace
