#include "platform/net/detail/HTTPExchange.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <sstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "platform/concurrency/Runtime.h"

namespace platform::net::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Code = URLError::Code;

namespace {

// Big pieces keep uploads fast (small writes cost a system call each) and memory flat.
constexpr std::int64_t kChunkSize = 1 << 20;

// An upload's body, open for reading; -1 without a file.
struct BodyFile {
    int fd = -1;
    std::int64_t size = 0;
    BodyFile() = default;
    BodyFile(BodyFile&& other) noexcept : fd(std::exchange(other.fd, -1)), size(other.size) {}
    BodyFile& operator=(BodyFile&& other) noexcept {
        std::swap(fd, other.fd);
        size = other.size;
        return *this;
    }
    ~BodyFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the file an upload task sends; its size is the body's length.
BodyFile openBodyFile(const std::string& path, const foundation::URL& url) {
    BodyFile file;
    // Non-blocking, so that opening a FIFO cannot wait for a writer on a pool thread; only a
    // regular file is read, so the flag changes nothing for the reads.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) {
        throw URLError(errno == EACCES ? Code::noPermissionsToReadFile : Code::fileDoesNotExist,
                       url);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) throw URLError(Code::fileDoesNotExist, url);
    if (S_ISDIR(st.st_mode)) throw URLError(Code::fileIsDirectory, url);
    if (!S_ISREG(st.st_mode)) throw URLError(Code::cannotOpenFile, url);
    file.size = st.st_size;
    return file;
}

struct Target {
    std::vector<tcp::endpoint> endpoints;
    std::string hostField;
    std::string requestTarget;
    std::string hostKey;  // host and port, as the session's pool tells hosts apart
};

bool equalsIgnoringCase(const std::string& a, const char* b) {
    return headerNamesEqual(a, b);
}

// Only plain HTTP to this machine is served.
Target targetFor(const foundation::URL& url) {
    if (!equalsIgnoringCase(url.scheme(), "http")) throw URLError(Code::unsupportedURL, url);
    const auto host = url.host();
    if (!host || host->empty()) throw URLError(Code::unsupportedURL, url);
    const auto port = url.port().value_or(80);
    if (port < 1 || port > 65535) throw URLError(Code::badURL, url);

    std::vector<asio::ip::address> addresses;
    if (equalsIgnoringCase(*host, "localhost")) {
        addresses = {asio::ip::make_address_v4("127.0.0.1"), asio::ip::make_address_v6("::1")};
    } else {
        boost::system::error_code ec;
        const auto address = asio::ip::make_address(*host, ec);
        if (ec) throw URLError(Code::cannotFindHost, url);
        if (!address.is_loopback()) throw URLError(Code::cannotConnectToHost, url);
        addresses = {address};
    }
    Target target;
    for (const auto& a : addresses) {
        target.endpoints.emplace_back(a, static_cast<std::uint16_t>(port));
    }
    target.hostField = host->find(':') != std::string::npos ? "[" + *host + "]" : *host;
    if (url.port()) target.hostField += ":" + std::to_string(port);
    target.hostKey = target.hostField + (url.port() ? "" : ":80");
    target.requestTarget = url.percentEncodedPath();
    if (target.requestTarget.empty()) target.requestTarget = "/";
    if (auto query = url.query()) target.requestTarget += "?" + *query;
    return target;
}

// RFC 9110 token characters, for methods and field names.
bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) == 0 &&
            std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// A value may not end the field early or start another one.
bool isFieldValue(std::string_view text) {
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    return true;
}

std::chrono::steady_clock::duration idleLimit(double seconds) {
    if (!(seconds > 0)) seconds = 60;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

}  // namespace

struct HTTPExchange::Impl : std::enable_shared_from_this<Impl> {
    Impl(URLRequest r, std::optional<std::string> file, ExchangeCallbacks c,
         std::shared_ptr<ConnectionPool> p)
        : strand(asio::make_strand(concurrency::sharedPool())),
          stream(strand),
          queueTimer(strand),
          ioTimer(strand),
          request(std::move(r)),
          bodyFile(std::move(file)),
          callbacks(std::move(c)),
          pool(std::move(p)) {}

    asio::strand<concurrency::PoolExecutor> strand;
    beast::tcp_stream stream;
    asio::steady_timer queueTimer;  // the wait for a connection; woken by the pool
    asio::steady_timer ioTimer;     // the idle limit of a raw wait for the socket
    URLRequest request;
    std::optional<std::string> bodyFile;
    ExchangeCallbacks callbacks;
    std::shared_ptr<ConnectionPool> pool;
    // Touched on the strand only:
    bool cancelled = false;
    std::string hostKey;
    std::shared_ptr<ConnectionPool::Ticket> ticket;  // while in line for a connection
    bool firstTicket = true;  // the one start() took; later ones are waited for in run()
    bool holdsSlot = false;   // a connection (or the right to open one) of the pool
    bool watching = false;    // ioTimer runs
    std::uint64_t ioWatch = 0;
    std::chrono::steady_clock::time_point lastProgress;
    bool ioTimedOut = false;

    struct Outcome {
        std::optional<HTTPURLResponse> response;
        std::vector<std::uint8_t> data;
    };

    void checkCancelled() const {
        if (cancelled) throw URLError(Code::cancelled, request.url);
    }

    URLError failure(const beast::error_code& ec, bool connecting) const {
        if (cancelled) return URLError(Code::cancelled, request.url);
        if (ec == beast::error::timeout) return URLError(Code::timedOut, request.url);
        if (connecting) return URLError(Code::cannotConnectToHost, request.url);
        const bool httpError =
            ec.category() == beast::http::make_error_code(http::error::end_of_stream).category();
        if (httpError && ec != http::error::end_of_stream && ec != http::error::partial_message) {
            return URLError(Code::badServerResponse, request.url);  // not HTTP we can read
        }
        return URLError(Code::networkConnectionLost, request.url);
    }

    // Joins the session's line for this host.
    void queueForConnection() {
        std::weak_ptr<Impl> weak = shared_from_this();
        auto wake = [weak, home = strand] {
            asio::post(home, [weak] {
                if (auto self = weak.lock()) self->queueTimer.cancel();
            });
        };
        ticket = pool->request(hostKey, wake);
    }

    // Waits in line; the descriptor of a kept-alive connection, or -1 when this exchange is to
    // open one. Waiting in line is not idle time on the wire, so the request's time-out does
    // not run meanwhile.
    asio::awaitable<int> acquireConnection() {
        if (!ticket) queueForConnection();
        for (;;) {
            if (auto fd = pool->take(*ticket)) {
                ticket.reset();
                firstTicket = false;
                holdsSlot = true;
                co_return *fd;
            }
            if (cancelled) throw URLError(Code::cancelled, request.url);
            queueTimer.expires_at(asio::steady_timer::time_point::max());
            beast::error_code ignored;
            co_await queueTimer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
    }

    // Leaves the line without a connection (given back when one was granted meanwhile).
    void leaveQueue() {
        if (!ticket) return;
        pool->withdraw(*ticket);
        ticket.reset();
    }

    // Gives the connection back: for the next exchange with the host when it can carry one,
    // else closed.
    void releaseConnection(bool reusable) {
        if (!holdsSlot) return;
        holdsSlot = false;
        beast::error_code ignored;
        int fd = -1;
        if (reusable && stream.socket().is_open()) {
            stream.expires_never();
            fd = stream.socket().release(ignored);
            if (ignored) fd = -1;
        }
        if (fd < 0) stream.socket().close(ignored);
        pool->release(hostKey, fd);
    }

    asio::awaitable<void> connect(const Target& target, std::chrono::steady_clock::duration idle,
                                  int reusedFd) {
        beast::error_code ec;
        if (reusedFd >= 0) {
            int domain = AF_INET;
            socklen_t length = sizeof domain;
            ::getsockopt(reusedFd, SOL_SOCKET, SO_DOMAIN, &domain, &length);
            stream.socket().assign(domain == AF_INET6 ? tcp::v6() : tcp::v4(), reusedFd, ec);
            if (ec) {
                ::close(reusedFd);
                throw URLError(Code::networkConnectionLost, request.url);
            }
            co_return;
        }
        ec = asio::error::connection_refused;
        for (const auto& endpoint : target.endpoints) {
            checkCancelled();
            stream.expires_after(idle);
            co_await stream.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
            if (!ec) break;
        }
        if (ec) throw failure(ec, true);
        beast::error_code ignored;
        // Header and body go out as separate writes; Nagle's wait for an acknowledgement
        // would hold back the end of every small body.
        stream.socket().set_option(tcp::no_delay(true), ignored);
    }

    // The idle limit of the body's raw writes: one timer for the whole body, which only looks
    // again when it expires (arming a timer for every wait would cost more than the wait).
    void watchIdle(std::chrono::steady_clock::duration idle) {
        ioTimer.expires_at(lastProgress + idle);
        ioTimer.async_wait(
            [self = shared_from_this(), idle, watch = ioWatch](const beast::error_code& ec) {
                if (ec || self->ioWatch != watch) return;
                if (std::chrono::steady_clock::now() - self->lastProgress < idle) {
                    self->watchIdle(idle);
                    return;
                }
                self->ioTimedOut = true;
                beast::error_code ignored;
                self->stream.socket().cancel(ignored);
            });
    }

    void stopWatchingIdle() {
        if (!watching) return;
        watching = false;
        ++ioWatch;
        ioTimer.cancel();
    }

    // Waits until the socket takes more bytes, within the idle limit.
    asio::awaitable<void> waitWritable(std::chrono::steady_clock::duration idle) {
        if (!watching) {
            watching = true;
            ioTimedOut = false;
            lastProgress = std::chrono::steady_clock::now();
            watchIdle(idle);
        }
        beast::error_code ec;
        co_await stream.socket().async_wait(tcp::socket::wait_write,
                                            asio::redirect_error(asio::use_awaitable, ec));
        checkCancelled();
        if (ioTimedOut) throw URLError(Code::timedOut, request.url);
        if (ec) throw failure(ec, false);
    }

    // Sends `size` bytes of the file from `offset` straight from the page cache to the socket.
    asio::awaitable<void> sendFilePiece(const BodyFile& file, std::int64_t offset,
                                        std::int64_t size,
                                        std::chrono::steady_clock::duration idle) {
        // sendfile must never block this pool thread: a full socket is waited for below.
        beast::error_code ec;
        stream.socket().native_non_blocking(true, ec);
        if (ec) throw failure(ec, false);
        const int socketFd = stream.socket().native_handle();
        off_t position = offset;
        std::int64_t left = size;
        while (left > 0) {
            checkCancelled();
            const auto n = ::sendfile(socketFd, file.fd, &position, static_cast<std::size_t>(left));
            if (n > 0) {
                left -= n;
                if (watching) lastProgress = std::chrono::steady_clock::now();
            } else if (n == 0) {
                // A file that shrank under us cannot honour the length we announced.
                throw URLError(Code::fileDoesNotExist, request.url);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                co_await waitWritable(idle);
            } else if (errno != EINTR) {
                if (errno == EIO) throw URLError(Code::fileDoesNotExist, request.url);
                throw URLError(Code::networkConnectionLost, request.url);
            }
        }
    }

    // The header straight into the socket, which nearly always takes it whole: no trip through
    // the pool for an operation that would complete at once.
    asio::awaitable<void> writeHeader(const http::request_header<>& header,
                                      std::chrono::steady_clock::duration idle) {
        std::ostringstream text;
        text << header;
        const std::string head = text.str();
        beast::error_code ec;
        stream.socket().native_non_blocking(true, ec);
        if (ec) throw failure(ec, false);
        std::size_t written = 0;
        while (written < head.size()) {
            const auto n = ::send(stream.socket().native_handle(), head.data() + written,
                                  head.size() - written, MSG_NOSIGNAL);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                co_await waitWritable(idle);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                throw URLError(Code::networkConnectionLost, request.url);
            }
        }
        stopWatchingIdle();
    }

    // One request and its response over the connection in hand. `answered` turns true with
    // the first byte of the response.
    asio::awaitable<Outcome> exchange(const Target& target, const BodyFile& file,
                                      std::int64_t expected,
                                      std::chrono::steady_clock::duration idle, bool& answered,
                                      bool& reusable) {
        beast::error_code ec;
        const bool hasBody = bodyFile.has_value() || request.httpBody.has_value();
        http::request<http::buffer_body> req;
        req.version(11);
        req.method_string(request.httpMethod);
        req.target(target.requestTarget);
        req.set(http::field::host, target.hostField);
        for (const auto& [name, value] : request.allHTTPHeaderFields()) {
            if (headerNamesEqual(name, "Host") || headerNamesEqual(name, "Content-Length")) {
                continue;  // ours to set
            }
            req.set(name, value);
        }
        if (req.find(http::field::accept) == req.end()) req.set(http::field::accept, "*/*");
        const bool bodyless = request.httpMethod == "GET" || request.httpMethod == "HEAD";
        if (hasBody || !bodyless) req.content_length(static_cast<std::uint64_t>(expected));
        req.body().data = nullptr;
        req.body().size = 0;
        req.body().more = expected > 0;

        http::request_serializer<http::buffer_body> serializer(req);
        checkCancelled();
        if (file.fd >= 0 || expected == 0) {
            co_await writeHeader(req.base(), idle);
        } else {
            stream.expires_after(idle);
            co_await http::async_write_header(stream, serializer,
                                              asio::redirect_error(asio::use_awaitable, ec));
            if (ec) throw failure(ec, false);
        }

        std::int64_t sent = 0;
        while (sent < expected) {
            const auto want = std::min(kChunkSize, expected - sent);
            if (file.fd >= 0) {
                co_await sendFilePiece(file, sent, want, idle);
            } else {
                req.body().data = request.httpBody->data() + sent;
                req.body().size = static_cast<std::size_t>(want);
                req.body().more = sent + want < expected;
                checkCancelled();
                stream.expires_after(idle);
                co_await http::async_write(stream, serializer,
                                           asio::redirect_error(asio::use_awaitable, ec));
                if (ec == http::error::need_buffer) ec = {};
                if (ec) throw failure(ec, false);
            }
            sent += want;
            if (callbacks.bodySent) callbacks.bodySent(want, sent, expected);
        }
        stopWatchingIdle();

        beast::flat_buffer buffer;
        buffer.reserve(64 * 1024);
        http::response_parser<http::vector_body<std::uint8_t>> parser;
        parser.body_limit(boost::none);
        parser.header_limit(1 << 20);
        if (request.httpMethod == "HEAD") parser.skip(true);
        bool endOfStream = false;
        // The vector body appends at its current end, so emptying it between pieces is safe.
        const auto handOnBody = [&] {
            auto& body = parser.get().body();
            if (callbacks.dataReceived && !body.empty()) {
                callbacks.dataReceived(std::move(body));
                body.clear();
            }
        };
        // Reads go through the parser by hand, so that the idle limit restarts with every
        // piece that arrives (Beast's own reads time a whole header as one operation).
        while (!parser.is_done()) {
            if (buffer.size() > 0) {
                const auto used = parser.put(buffer.data(), ec);
                buffer.consume(used);
                handOnBody();
                if (ec == http::error::need_more) {
                    ec = {};
                } else if (ec) {
                    throw failure(ec, false);
                }
                if (parser.is_done()) break;
                if (used > 0) continue;
            }
            checkCancelled();
            stream.expires_after(idle);
            const auto n = co_await stream.async_read_some(
                buffer.prepare(64 * 1024), asio::redirect_error(asio::use_awaitable, ec));
            if (n > 0) answered = true;
            if (ec == asio::error::eof) {
                if (!parser.got_some()) throw URLError(Code::networkConnectionLost, request.url);
                parser.put_eof(ec);
                if (ec) throw failure(ec, false);
                handOnBody();
                endOfStream = true;
                break;
            }
            if (ec) throw failure(ec, false);
            buffer.commit(n);
        }
        stream.expires_never();
        // Bytes beyond the response would belong to no request of ours.
        reusable = !endOfStream && parser.keep_alive() && buffer.size() == 0;

        auto& message = parser.get();
        std::vector<std::pair<std::string, std::string>> fields;
        for (const auto& field : message) {
            fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        Outcome outcome;
        outcome.response.emplace(request.url, static_cast<int>(message.result_int()),
                                 std::move(fields));
        outcome.data = std::move(message.body());
        co_return outcome;
    }

    asio::awaitable<Outcome> run() {
        const Target target = targetFor(request.url);
        if (!isToken(request.httpMethod)) throw URLError(Code::badURL, request.url);
        for (const auto& [name, value] : request.allHTTPHeaderFields()) {
            if (!isToken(name) || !isFieldValue(value)) throw URLError(Code::badURL, request.url);
        }
        const auto idle = idleLimit(request.timeoutInterval);

        BodyFile file;
        std::int64_t expected = 0;
        if (bodyFile) {
            file = openBodyFile(*bodyFile, request.url);
            expected = file.size;
        } else if (request.httpBody) {
            expected = static_cast<std::int64_t>(request.httpBody->size());
        }

        for (;;) {
            const int reusedFd = co_await acquireConnection();
            bool answered = false;
            bool reusable = false;
            try {
                co_await connect(target, idle, reusedFd);
                Outcome outcome =
                    co_await exchange(target, file, expected, idle, answered, reusable);
                releaseConnection(reusable);
                co_return outcome;
            } catch (const URLError& e) {
                releaseConnection(false);
                // A kept-alive connection may have been closed by the server just as we used
                // it: then the request goes again, on another connection.
                const bool stale = reusedFd >= 0 && !answered && !cancelled &&
                                   e.code() == Code::networkConnectionLost;
                if (!stale) throw;
            }
        }
    }
};

namespace {

// The end of an exchange, on its strand: the connection goes back, the caller hears the outcome.
void finish(const std::shared_ptr<HTTPExchange::Impl>& impl, std::exception_ptr error,
            HTTPExchange::Impl::Outcome outcome) {
    auto finished = std::move(impl->callbacks.finished);
    impl->callbacks = {};  // nothing of the caller's is kept past the end
    std::optional<URLError> failure;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const URLError& e) {
            failure = e;
        } catch (...) {
            failure = URLError(Code::unknown, impl->request.url);
        }
    }
    impl->leaveQueue();
    impl->stopWatchingIdle();
    impl->releaseConnection(false);
    beast::error_code ignored;
    impl->stream.socket().close(ignored);
    if (finished) {
        if (failure) {
            finished(std::nullopt, {}, std::move(failure));
        } else {
            finished(std::move(outcome.response), std::move(outcome.data), std::nullopt);
        }
    }
}

void launch(const std::shared_ptr<HTTPExchange::Impl>& impl) {
    auto body = [](std::shared_ptr<HTTPExchange::Impl> self)
        -> asio::awaitable<HTTPExchange::Impl::Outcome> { co_return co_await self->run(); };
    asio::co_spawn(impl->strand, body(impl),
                   [impl](std::exception_ptr error, HTTPExchange::Impl::Outcome outcome) {
                       finish(impl, std::move(error), std::move(outcome));
                   });
}

}  // namespace

std::shared_ptr<HTTPExchange> HTTPExchange::start(URLRequest request,
                                                  std::optional<std::string> bodyFile,
                                                  ExchangeCallbacks callbacks,
                                                  std::shared_ptr<ConnectionPool> pool) {
    auto impl = std::make_shared<Impl>(std::move(request), std::move(bodyFile),
                                       std::move(callbacks), std::move(pool));
    // In line at once, so that tasks get their connections in the order they were resumed; an
    // exchange that waits starts only when its connection is free, so that the wait costs no
    // trips through the thread pool. A URL that cannot be loaded needs no connection: run()
    // reports why.
    try {
        impl->hostKey = targetFor(impl->request.url).hostKey;
    } catch (const URLError&) {
        launch(impl);
        return std::make_shared<HTTPExchange>(std::move(impl));
    }
    impl->ticket = std::make_shared<ConnectionPool::Ticket>();
    impl->ticket->host = impl->hostKey;
    std::weak_ptr<Impl> weak = impl;
    impl->ticket->wake = [weak] {
        if (auto self = weak.lock()) launch(self);
    };
    if (impl->pool->enqueue(impl->ticket)) launch(impl);
    return std::make_shared<HTTPExchange>(std::move(impl));
}

void HTTPExchange::cancel() {
    auto impl = impl_;
    asio::post(impl->strand, [impl] {
        impl->cancelled = true;
        impl->stream.close();
        impl->queueTimer.cancel();
        // Still waiting for its first connection, so not started: it ends here.
        if (impl->ticket && !impl->holdsSlot && impl->firstTicket &&
            impl->pool->leaveLine(*impl->ticket)) {
            impl->ticket.reset();
            finish(impl, std::make_exception_ptr(URLError(Code::cancelled, impl->request.url)), {});
        }
    });
}

}  // namespace platform::net::detail
