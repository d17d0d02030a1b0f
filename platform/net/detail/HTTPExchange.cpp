#include "platform/net/detail/HTTPExchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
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

struct FileHandle {
    int fd = -1;
    FileHandle() = default;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

struct Target {
    std::vector<tcp::endpoint> endpoints;
    std::string hostField;
    std::string requestTarget;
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
    Impl(URLRequest r, std::optional<std::string> file, ExchangeCallbacks c)
        : strand(asio::make_strand(concurrency::sharedPool())),
          stream(strand),
          request(std::move(r)),
          bodyFile(std::move(file)),
          callbacks(std::move(c)) {}

    asio::strand<concurrency::PoolExecutor> strand;
    beast::tcp_stream stream;
    URLRequest request;
    std::optional<std::string> bodyFile;
    ExchangeCallbacks callbacks;
    bool cancelled = false;  // touched on the strand only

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

    asio::awaitable<Outcome> run() {
        const Target target = targetFor(request.url);
        if (!isToken(request.httpMethod)) throw URLError(Code::badURL, request.url);
        for (const auto& [name, value] : request.allHTTPHeaderFields()) {
            if (!isToken(name) || !isFieldValue(value)) throw URLError(Code::badURL, request.url);
        }
        const auto idle = idleLimit(request.timeoutInterval);

        FileHandle file;
        std::int64_t expected = 0;
        if (bodyFile) {
            // Non-blocking, so that opening a FIFO cannot wait for a writer on a pool thread;
            // only a regular file is read, so the flag changes nothing for the reads.
            file.fd = ::open(bodyFile->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
            if (file.fd < 0) {
                throw URLError(
                    errno == EACCES ? Code::noPermissionsToReadFile : Code::fileDoesNotExist,
                    request.url);
            }
            struct stat st {};
            if (::fstat(file.fd, &st) != 0) throw URLError(Code::fileDoesNotExist, request.url);
            if (S_ISDIR(st.st_mode)) throw URLError(Code::fileIsDirectory, request.url);
            if (!S_ISREG(st.st_mode)) throw URLError(Code::cannotOpenFile, request.url);
            expected = st.st_size;
        } else if (request.httpBody) {
            expected = static_cast<std::int64_t>(request.httpBody->size());
        }
        const bool hasBody = bodyFile.has_value() || request.httpBody.has_value();

        beast::error_code ec = asio::error::connection_refused;
        for (const auto& endpoint : target.endpoints) {
            checkCancelled();
            stream.expires_after(idle);
            co_await stream.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
            if (!ec) break;
        }
        if (ec) throw failure(ec, true);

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
        stream.expires_after(idle);
        if (expected > 0) {
            co_await http::async_write_header(stream, serializer,
                                              asio::redirect_error(asio::use_awaitable, ec));
        } else {
            co_await http::async_write(stream, serializer,
                                       asio::redirect_error(asio::use_awaitable, ec));
        }
        if (ec) throw failure(ec, false);

        std::vector<char> chunk;
        if (file.fd >= 0 && expected > 0) {
            chunk.resize(static_cast<std::size_t>(std::min(kChunkSize, expected)));
        }
        std::int64_t sent = 0;
        while (sent < expected) {
            const auto want = std::min(kChunkSize, expected - sent);
            void* data = nullptr;
            if (file.fd >= 0) {
                const auto n = ::pread(file.fd, chunk.data(), static_cast<std::size_t>(want), sent);
                // A file that shrank under us cannot honour the length we announced.
                if (n != want) throw URLError(Code::fileDoesNotExist, request.url);
                data = chunk.data();
            } else {
                data = request.httpBody->data() + sent;
            }
            req.body().data = data;
            req.body().size = static_cast<std::size_t>(want);
            req.body().more = sent + want < expected;
            checkCancelled();
            stream.expires_after(idle);
            co_await http::async_write(stream, serializer,
                                       asio::redirect_error(asio::use_awaitable, ec));
            if (ec == http::error::need_buffer) ec = {};
            if (ec) throw failure(ec, false);
            sent += want;
            if (callbacks.bodySent) callbacks.bodySent(want, sent, expected);
        }

        beast::flat_buffer buffer;
        buffer.reserve(64 * 1024);
        http::response_parser<http::vector_body<std::uint8_t>> parser;
        parser.body_limit(boost::none);
        parser.header_limit(1 << 20);
        if (request.httpMethod == "HEAD") parser.skip(true);
        // Reads go through the parser by hand, so that the idle limit restarts with every
        // piece that arrives (Beast's own reads time a whole header as one operation).
        while (!parser.is_done()) {
            if (buffer.size() > 0) {
                const auto used = parser.put(buffer.data(), ec);
                buffer.consume(used);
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
            if (ec == asio::error::eof) {
                if (!parser.got_some()) throw URLError(Code::networkConnectionLost, request.url);
                parser.put_eof(ec);
                if (ec) throw failure(ec, false);
                break;
            }
            if (ec) throw failure(ec, false);
            buffer.commit(n);
        }
        stream.expires_never();
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.close();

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
};

std::shared_ptr<HTTPExchange> HTTPExchange::start(URLRequest request,
                                                  std::optional<std::string> bodyFile,
                                                  ExchangeCallbacks callbacks) {
    auto impl =
        std::make_shared<Impl>(std::move(request), std::move(bodyFile), std::move(callbacks));
    auto done = [impl](std::exception_ptr error, Impl::Outcome outcome) {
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
        beast::error_code ignored;
        impl->stream.socket().close(ignored);
        if (finished) {
            if (failure) {
                finished(std::nullopt, {}, std::move(failure));
            } else {
                finished(std::move(outcome.response), std::move(outcome.data), std::nullopt);
            }
        }
    };
    auto body = [](std::shared_ptr<Impl> self) -> asio::awaitable<Impl::Outcome> {
        co_return co_await self->run();
    };
    asio::co_spawn(impl->strand, body(impl), std::move(done));
    return std::make_shared<HTTPExchange>(std::move(impl));
}

void HTTPExchange::cancel() {
    auto impl = impl_;
    asio::post(impl->strand, [impl] {
        impl->cancelled = true;
        impl->stream.close();
    });
}

}  // namespace platform::net::detail
