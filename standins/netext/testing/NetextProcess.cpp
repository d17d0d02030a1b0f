/*
 * Starts a bm-netext child for a test, learns from its start-up lines where it listens, and talks
 * to it over plain HTTP and over XPC. The XPC socket folder goes into the environment first, so
 * that the child and this process's own connections agree on it. The child's standard output is
 * read only until the start-up lines are in, while its standard error goes to a file that can be
 * read at any time. The HTTP and XPC helpers know nothing of the process object: they take the
 * port or the service name it reported.
 */
#include "standins/netext/testing/NetextProcess.h"

#include "platform/foundation/url/Base64.h"
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace netexttest {

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 would be where char is signed.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const std::filesystem::path& testXpcDir() {
    // Never destroyed, so that the clean-up at exit still finds it.
    static const bmtest::TemporaryDirectory* dir = [] {
        // The static's initialiser runs once, so the variable is set a single time and later
        // callers get the same folder.
        auto* d = new bmtest::TemporaryDirectory("bm-netext-xpc");
        ::setenv("BM_XPC_USER_DIR", d->path().c_str(), 1);
        std::atexit([] { delete dir; });
        return d;
    }();
    return dir->path();
}

// Launches the child and parses what it prints. The listening line is required; the socket and
// inbox paths are left empty if their lines are missing.
NetextProcess::NetextProcess(std::vector<std::string> arguments) {
    // Must come before launch(), since the child picks the folder up from the environment.
    testXpcDir();
    // The process id keeps test binaries apart and the counter keeps instances within one binary
    // apart, so no two share an error file.
    static std::atomic<int> counter{0};
    stderrFile_ =
        std::filesystem::temp_directory_path() / ("bm-netext-stderr-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(counter++) + ".txt");
    // Makes the child ask for SIGTERM when the thread that started it ends, so a crashed test
    // leaves no server behind. The caller's arguments follow it.
    std::vector<std::string> argv{"--exit-with-parent"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process_ = std::make_unique<platform::process::Process>(BM_NETEXT_PROGRAM, std::move(argv));
    process_->setStandardOutput(platform::process::StandardStream::pipe());
    process_->setStandardError(platform::process::StandardStream::file(stderrFile_));
    try {
        process_->launch();
    } catch (const platform::process::ProcessError&) {
        throw std::runtime_error("cannot start bm-netext");
    }
    const int out = process_->standardOutput();
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // Up to the end of the inbox line, the last of what it prints on start.
    while (seen.find("bm-netext: inbox ") == std::string::npos || seen.back() != '\n') {
        // Worked out anew each round, so many small reads together still stay within kWait. The
        // loop condition looks at seen.back() only after the inbox text was found, hence never on
        // an empty string.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[512];
        ssize_t n = ::read(out, buf, sizeof buf);
        // Zero means the child closed its output, probably by exiting; the checks below then
        // decide whether enough was read.
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    const std::string prefix = "bm-netext: listening xpc=";
    const auto at = seen.find(prefix);
    const auto local = seen.find(" localapi=127.0.0.1:");
    if (at == std::string::npos || local == std::string::npos) {
        // A destructor does not run for an object whose constructor throws, so the child has to be
        // ended and reaped here. Waiting for it also means its error output is complete when it
        // goes into the message.
        kill(SIGKILL);
        throw std::runtime_error("bm-netext did not start: " + seen + standardError());
    }
    service_ = seen.substr(at + prefix.size(), local - at - prefix.size());
    // stoi stops at the line's end, so the lines after the port do no harm.
    port_ = static_cast<std::uint16_t>(
        std::stoi(seen.substr(local + std::strlen(" localapi=127.0.0.1:"))));
    auto lineAfter = [&](const std::string& label) -> std::string {
        const auto start = seen.find("\nbm-netext: " + label + " ");
        if (start == std::string::npos) return {};
        // 13 is the 12 characters of the line break and "bm-netext: " plus the space after the
        // label. For "socket" the path starts 6 + 13 = 19 characters after the line break.
        const auto from = start + label.size() + 13;
        return seen.substr(from, seen.find('\n', from) - from);
    };
    socketPath_ = lineAfter("socket");
    inbox_ = lineAfter("inbox");
}

// Also runs after a test has called kill() itself. The error_code overload keeps a failed removal
// from throwing out of the destructor.
NetextProcess::~NetextProcess() {
    kill(SIGTERM);
    std::error_code ec;
    std::filesystem::remove(stderrFile_, ec);
}

void NetextProcess::kill(int signal) {
    process_->sendSignal(signal);
    process_->waitUntilExit();
}

std::string NetextProcess::standardError() const {
    return bmtest::readFile(stderrFile_);
}

// Returns the first match. An empty result can also mean a header with an empty value; hasHeader()
// tells the two apart.
std::string HttpResponse::header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (lower(k) == lower(name)) return v;
    }
    return {};
}

bool HttpResponse::hasHeader(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (lower(k) == lower(name)) return true;
    }
    return false;
}

// Sends the whole request, then reads until the server closes, which "Connection: close" asks for.
// Throws when it cannot connect or when what came back is not an HTTP/1.1 response.
HttpResponse httpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         const std::string& body) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot connect to the LocalAPI");
    }
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [k, v] : headers)
        request += k + ": " + v + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    request += body;
    for (std::size_t sent = 0; sent < request.size();) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        // A server may refuse and close before taking the whole body, so a failed send goes on to
        // read the answer. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 30 seconds limit each silence, not the whole exchange.
        if (::poll(&p, 1, 30000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        raw.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    HttpResponse response;
    const auto end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) {
        throw std::runtime_error("not an HTTP response: " + raw.substr(0, 200));
    }
    // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at index 9.
    response.status = std::stoi(raw.substr(9, 3));
    std::istringstream lines(raw.substr(0, end));
    std::string line;
    // Drops the status line, which is already parsed.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        response.headers.emplace_back(line.substr(0, colon), value);
    }
    response.body = raw.substr(end + 4);
    return response;
}

std::string basicAuthorization(const std::string& user, const std::string& password) {
    return "Basic " + platform::foundation::base64Encoded(user + ":" + password);
}

}  // namespace netexttest

#include <future>

#include "platform/xpc/Connection.h"

namespace netexttest {

// Asks for the credentials over a new connection and blocks until a reply, an error or the
// timeout. An error, a reply without data and a timeout all give an empty string.
std::string credentialsReply(const std::string& serviceName, std::chrono::milliseconds timeout) {
    using namespace platform::xpc;
    auto connection = std::make_shared<Connection>(serviceName);
    connection->setRemoteObjectInterface(Interface(
        "NetworkExtensionXPCInterface",
        {Method{"localAPICredentials:", {}, std::vector<ArgumentType>{ArgumentType::data()}}}));
    connection->resume();
    // Shared with the callbacks, because a reply may still arrive after this function has timed
    // out and returned.
    auto promise = std::make_shared<std::promise<std::string>>();
    auto once = std::make_shared<std::once_flag>();
    auto settle = [promise, once](std::string s) {
        // The error handler and the reply handler both end up here, and a second set_value() would
        // throw; the first one wins.
        std::call_once(*once, [&] { promise->set_value(std::move(s)); });
    };
    connection->remoteObjectProxyWithErrorHandler([settle](const Error&) { settle(""); })
        .invoke("localAPICredentials:", {}, [settle](std::vector<Value> reply) {
            const auto* data = reply.empty() ? nullptr : reply[0].data();
            settle(data ? std::string(data->begin(), data->end()) : std::string());
        });
    auto future = promise->get_future();
    std::string result =
        future.wait_for(timeout) == std::future_status::ready ? future.get() : std::string();
    connection->invalidate();
    return result;
}

}  // namespace netexttest
