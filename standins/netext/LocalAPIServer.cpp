#include "standins/netext/LocalAPIServer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// Reads the rest of the body in chunks, handing each to `sink`. False when the peer went away.
template <class Sink>
asio::awaitable<bool> readBody(tcp::socket& socket, beast::flat_buffer& buffer,
                               http::request_parser<http::buffer_body>& parser,
                               std::vector<char>& chunk, Sink sink) {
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

asio::awaitable<void> serve(std::shared_ptr<const LocalAPIRoutes> routes, tcp::socket socket) {
    beast::flat_buffer buffer;
    buffer.reserve(kChunk);
    std::vector<char> chunk(kChunk);
    for (;;) {
        http::request_parser<http::buffer_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        auto [ec, n] = co_await http::async_read_header(socket, buffer, parser, kTuple);
        (void)n;
        if (ec) co_return;  // closed, or not HTTP
        auto& req = parser.get();
        bool keepAlive = req.keep_alive();
        const LocalAPIRoute route =
            routes->route(sv(req.method_string()), sv(req.target()), header(req, "Authorization"),
                          header(req, "Brindlemesh-Cap"));

        LocalAPIReply reply;
        if (const auto* upload = std::get_if<LocalAPIUpload>(&route.action)) {
            if (auto expect = header(req, "Expect"); expect && *expect == "100-continue") {
                http::response<http::empty_body> proceed{http::status::continue_, req.version()};
                auto [wec, wn] = co_await http::async_write(socket, proceed, kTuple);
                (void)wn;
                if (wec) co_return;
            }
            std::optional<std::string> failure;
            std::optional<InboxFile> file;
            std::error_code statusError;
            const bool alreadyThere =
                !upload->fault && std::filesystem::exists(std::filesystem::symlink_status(
                                      upload->destination, statusError));
            if (!upload->fault && !alreadyThere) {
                try {
                    file.emplace(upload->destination);
                } catch (const std::system_error& e) {
                    failure = e.code().message();
                }
            }
            auto sink = [&](const char* data, std::size_t size) {
                if (!file || size == 0) return;
                try {
                    file->write(data, size);
                } catch (const std::system_error& e) {
                    failure = e.code().message();
                    file.reset();
                }
            };
            if (!co_await readBody(socket, buffer, parser, chunk, sink)) co_return;
            if (upload->fault) {
                reply = *upload->fault;
            } else if (failure) {
                reply = routes->uploadFailed(*upload, *failure);
            } else if (alreadyThere) {
                reply =
                    routes->uploadFinished(*upload, LocalAPIRoutes::UploadOutcome::alreadyThere);
            } else {
                try {
                    reply = routes->uploadFinished(
                        *upload, file->commit() ? LocalAPIRoutes::UploadOutcome::stored
                                                : LocalAPIRoutes::UploadOutcome::alreadyThere);
                } catch (const std::system_error& e) {
                    reply = routes->uploadFailed(*upload, e.code().message());
                }
            }
        } else {
            reply = std::get<LocalAPIReply>(route.action);
            if (!parser.is_done()) {
                auto length = parser.content_length();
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
        http::response<http::string_body> res{static_cast<http::status>(reply.status),
                                              req.version()};
        res.set(http::field::server, "bm-netext");
        if (!reply.contentType.empty()) res.set(http::field::content_type, reply.contentType);
        if (reply.status <= 299) res.set("Brindlemesh-Version", routes->version());
        if (reply.challenge) res.set(http::field::www_authenticate, "Basic realm=\"localapi\"");
        res.body() = reply.body;
        res.keep_alive(keepAlive);
        res.prepare_payload();
        auto [wec, wn] = co_await http::async_write(socket, res, kTuple);
        (void)wn;
        if (wec || !keepAlive) {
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
        auto [ec, socket] = co_await impl->acceptor.async_accept(kTuple);
        if (ec == asio::error::operation_aborted || !impl->acceptor.is_open()) co_return;
        if (ec) continue;
        asio::co_spawn(impl->executor, serve(impl->routes, std::move(socket)), reportEscaped);
    }
}

}  // namespace
