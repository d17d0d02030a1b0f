// Upload throughput of LocalAPIClientImpl::sendFiles, side by side with `curl -T` and a raw
// `sendfile` sender, first into a plain sink (the client's own speed) and then into bm-netext
// (the stand-in server's); the client's peak resident memory; many small files into bm-netext.
//
//   localapi_upload_bench [big-file-MiB (default 1024)] [small-file-count (default 200)]
//                         [rounds (default 3)]
//
// The senders take turns (A B C A B C …) after the file cache has been warmed, so that no side
// pays for a cold cache or a machine that just woke up; each figure is the median of its runs.
// Run from an optimised build ("release" preset); not registered as a test.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backendlink/LocalAPIClientImpl.h"
#include "backendlink/UserDefaultsStorage.h"
#include "backendlink/testing/LocalAPITestSupport.h"
#include "platform/concurrency/Runtime.h"
#include "platform/foundation/url/Base64.h"
#include "platform/foundation/version/BuildVersion.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/testing/TestHTTPServer.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::foundation::URL;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Takes a copy because it sorts. {3, 1, 2} gives 2, {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, and no
// values give 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A high-water mark that never falls, so when it is read matters. On Linux it is in KiB, and
// RUSAGE_SELF leaves out the forked servers and curl.
long peakRSSKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Real bytes, written in pieces, so that neither side reads a hole.
void writeFile(const fs::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    // The pattern starts 7, 38, 69 and repeats every 256 bytes.
    for (std::size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<char>(i * 31 + 7);
    while (size > 0) {
        // The last piece may be short: 2.5 MiB goes out as 1, 1 and 0.5 MiB. Size 0 leaves an
        // empty file.
        const auto n = std::min<std::uint64_t>(size, piece.size());
        out.write(piece.data(), static_cast<std::streamsize>(n));
        size -= n;
    }
}

// Reads the file to its end and drops the bytes, which leaves its pages in the kernel's file
// cache. A file that cannot be opened is skipped without a word.
void warmCache(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(1 << 20);
    while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
}

constexpr auto sendAll = &TestHTTPServer::sendAll;

// --- The plain sink: HTTP/1.1 PUTs read into a buffer and dropped, keep-alive ---------------

// A request's header: lower-cased, where it ends in what was read, the body's announced length.
struct RequestHead {
    std::string lower;
    // Offset of the blank line's "\r\n\r\n"; the body starts four bytes further on.
    std::size_t end = 0;
    // Stays 0 when the request has no Content-Length, so it is treated as having no body.
    std::uint64_t length = 0;
};

// Reads into `head` until it holds a whole header; nothing when the peer went away first.
std::optional<RequestHead> readHead(int fd, std::string& head, std::vector<char>& buffer) {
    RequestHead request;
    // Looks before it reads, so a request that already arrived behind the previous one is found
    // without waiting on the socket. On return `head` may also hold the first bytes of the body.
    while ((request.end = head.find("\r\n\r\n")) == std::string::npos) {
        const auto n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) return std::nullopt;
        head.append(buffer.data(), static_cast<std::size_t>(n));
    }
    request.lower = head.substr(0, request.end);
    for (auto& c : request.lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading line break ties the match to the start of a header line.
    if (auto at = request.lower.find("\r\ncontent-length:"); at != std::string::npos) {
        // 17 is the length of "\r\ncontent-length:"; strtoull then skips the blank and stops at
        // the line's end.
        request.length = std::strtoull(request.lower.c_str() + at + 17, nullptr, 10);
    }
    return request;
}

// Serves requests on one connection until the peer closes it or a send fails. `head` carries bytes
// from one request to the next, so it lives outside the loop.
void sinkConnection(int fd) {
    std::vector<char> buffer(1 << 20);
    std::string head;
    for (;;) {
        const auto request = readHead(fd, head, buffer);
        if (!request) return;
        const std::string& lower = request->lower;
        const std::size_t end = request->end;
        const std::uint64_t length = request->length;
        // curl asks for this before a large body and holds the body back for a while if no answer
        // comes, which would count against its time.
        if (lower.find("\r\nexpect: 100-continue") != std::string::npos) {
            const char* proceed = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!sendAll(fd, proceed, std::strlen(proceed))) return;
        }
        // Body bytes that came along with the header: with 300 bytes read and the blank line at
        // 196, 300 - 196 - 4 = 100.
        std::uint64_t have = head.size() - end - 4;
        // Anything beyond this body already belongs to the next request and must be kept.
        std::string rest = have > length ? head.substr(end + 4 + length) : std::string();
        while (have < length) {
            // Never asks for more than the rest of this body, so no byte of the next request is
            // swallowed here.
            const auto n = ::recv(
                fd, buffer.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - have)), 0);
            if (n <= 0) return;
            have += static_cast<std::uint64_t>(n);
        }
        head = rest;
        const char* answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        if (!sendAll(fd, answer, std::strlen(answer))) return;
    }
}

// Forks a server that runs `serve` on each connection in a thread of its own, before this
// process starts any thread; returns its port.
std::uint16_t startServer(pid_t& pid, const std::function<void(int)>& serve) {
    // The pipe carries the port number from the child, which learns it only after binding.
    int ports[2];
    if (::pipe(ports) != 0) std::abort();
    pid = ::fork();
    if (pid == 0) {
        // Gone with the benchmark, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(ports[0]);
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the kernel picks a free one, which getsockname() reads back below.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 128) != 0) {
            ::_exit(1);
        }
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        const std::uint16_t port = ntohs(addr.sin_port);
        // Sent only once the socket is listening, so a client that connects as soon as it knows
        // the port is queued and not refused.
        if (::write(ports[1], &port, sizeof port) != sizeof port) ::_exit(1);
        ::close(ports[1]);
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // The child never leaves this loop, so `serve` outlives the detached threads that
            // refer to it.
            std::thread([fd, &serve] {
                serve(fd);
                ::close(fd);
            }).detach();
        }
    }
    ::close(ports[1]);
    std::uint16_t port = 0;
    // Blocks until the child reports. The parent has closed its own write end, so if the child
    // exits early this reads 0 bytes and aborts instead of hanging.
    if (::read(ports[0], &port, sizeof port) != sizeof port) std::abort();
    ::close(ports[0]);
    return port;
}

// --- The receiving ceiling: the least a server can do with one upload ------------------------

// One PUT at a time per connection: its body moved from the socket into `into` by blocking
// splices through a pipe of the largest size, synced, then answered. No routing, no checks:
// what bm-netext does for a body and nothing else.
void spliceReceiverConnection(int fd, const fs::path& into) {
    std::string head;
    std::vector<char> buffer(64 * 1024);
    const auto request = readHead(fd, head, buffer);
    if (!request) return;
    const std::size_t end = request->end;
    std::uint64_t left = request->length;
    const int file = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int pipe[2];
    if (file < 0 || ::pipe2(pipe, O_CLOEXEC) != 0) return;
    ::fcntl(pipe[1], F_SETPIPE_SZ, 1 << 20);
    // Body bytes that readHead() already took from the socket. splice() can no longer see them, so
    // they are written first, in the ordinary way.
    const std::size_t early = std::min<std::uint64_t>(head.size() - end - 4, left);
    bool ok = ::write(file, head.data() + end + 4, early) == static_cast<ssize_t>(early);
    left -= early;
    while (ok && left > 0) {
        // Moves at most 1 MiB from the socket into the pipe, often less. Zero means that the peer
        // closed before the whole body came, which counts as a failure.
        const auto n = ::splice(fd, nullptr, pipe[1], nullptr,
                                std::min<std::uint64_t>(left, 1 << 20), SPLICE_F_MOVE);
        ok = n > 0;
        // Empties the pipe before the next fill, since one splice into the file may move only
        // part: of n = 65536, a first move of 40960 leaves m = 24576 for another turn.
        for (auto m = n; ok && m > 0;) {
            const auto k = ::splice(pipe[0], nullptr, file, nullptr, static_cast<std::size_t>(m),
                                    SPLICE_F_MOVE);
            ok = k > 0;
            m -= k;
        }
        left -= ok ? static_cast<std::uint64_t>(n) : 0;
    }
    // Synced before the answer goes out, so the sender's measured time includes the disk.
    ok = ok && ::fsync(file) == 0;
    ::close(pipe[0]);
    ::close(pipe[1]);
    ::close(file);
    // Announces the close, because this function serves a single request and startServer() closes
    // the socket once it returns.
    const char* answer = ok ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                            : "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n";
    sendAll(fd, answer, std::strlen(answer));
}

// --- The loopback ceiling: one PUT whose body goes out by sendfile, nothing else -------------

bool rawSendfile(std::uint16_t port, const fs::path& file, std::uint64_t size) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    // Carries no Authorization header; main() uses this sender only against the sink and the
    // splice receivers, which read nothing but the length and the Expect line.
    const std::string head =
        "PUT /localapi/v0/file-put/bench/raw.bin HTTP/1.1\r\nHost: 127.0.0.1:" +
        std::to_string(port) + "\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
    bool ok = sendAll(fd, head.data(), head.size());
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    off_t offset = 0;
    while (ok && static_cast<std::uint64_t>(offset) < size) {
        // sendfile() advances `offset` itself. One call moves at most about 2 GiB and may stop
        // sooner, hence the loop.
        if (::sendfile(fd, in, &offset, size - static_cast<std::uint64_t>(offset)) <= 0) ok = false;
    }
    ::close(in);
    std::string answer;
    char buf[4096];
    // The answers of both kinds of server have no body, so the end of the header ends the
    // exchange.
    while (ok && answer.find("\r\n\r\n") == std::string::npos) {
        const auto n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            ok = false;
        else
            answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok && answer.starts_with("HTTP/1.1 200");
}

// The same small uploads without the client: `connections` threads, each with one kept-alive
// connection, taking the next file when their last one was answered (the client's pattern, with
// none of its work). Each file goes under the name `prefix` + its index.
int rawKeepAlivePuts(std::uint16_t port, const std::string& authorization,
                     const std::string& pathPrefix, const std::vector<fs::path>& files,
                     int connections) {
    // Shared by the threads: each takes the next index when it is free, so a slow upload does not
    // hold up the others.
    std::atomic<std::size_t> next{0};
    // Counts connections that broke, not files: a thread stops at its first failure and leaves the
    // remaining files to the others.
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(port);
            // Small writes leave at once instead of waiting for the acknowledgement of earlier
            // ones, a delay that would dominate such short uploads.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            std::string answer;
            // `ok` is tested first, so a thread whose connection failed claims no file.
            for (std::size_t i; ok && (i = next++) < files.size();) {
                const int in = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
                // Seeking to the end yields the size. The moved file position does no harm,
                // because sendfile() below reads from `offset`.
                const auto size = static_cast<std::uint64_t>(::lseek(in, 0, SEEK_END));
                const std::string head =
                    "PUT " + pathPrefix + std::to_string(i) +
                    ".bin HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + authorization +
                    "\r\nBrindlemesh-Cap: 150\r\nContent-Length: " + std::to_string(size) +
                    "\r\n\r\n";
                ok = sendAll(fd, head.data(), head.size());
                off_t offset = 0;
                while (ok && static_cast<std::uint64_t>(offset) < size) {
                    ok = ::sendfile(fd, in, &offset, size - static_cast<std::uint64_t>(offset)) > 0;
                }
                ::close(in);
                // The answer: its header, then as many body bytes as it announces.
                std::size_t end = std::string::npos;
                std::size_t want = 0;
                while (ok) {
                    // The header is parsed once, in the round that completes it; later rounds only
                    // wait for more body bytes.
                    if (end == std::string::npos &&
                        (end = answer.find("\r\n\r\n")) != std::string::npos) {
                        const auto at = answer.find("Content-Length: ");
                        // The length of the whole answer. With the blank line at 80 and
                        // "Content-Length: 2" it is 80 + 4 + 2 = 86; 16 is the length of
                        // "Content-Length: ". A missing header gives npos, which is not below
                        // `end`, and so counts as 0.
                        want =
                            end + 4 +
                            (at < end ? std::strtoull(answer.c_str() + at + 16, nullptr, 10) : 0);
                    }
                    if (end != std::string::npos && answer.size() >= want) break;
                    char buf[4096];
                    const auto n = ::recv(fd, buf, sizeof buf, 0);
                    ok = n > 0;
                    if (ok) answer.append(buf, static_cast<std::size_t>(n));
                }
                ok = ok && answer.starts_with("HTTP/1.1 200");
                // Removes just this answer, which must be read in full before the connection can
                // carry the next request.
                if (ok) answer.erase(0, want);
            }
            if (!ok) ++failed;
            ::close(fd);
        });
    }
    for (auto& thread : threads)
        thread.join();
    return failed;
}

// The disk's own pace for the small files: each written, synced and linked into place as the
// stand-in does, `parallel` at once, with nothing of HTTP.
double diskSmallFilesMs(const fs::path& folder, int count, int parallel) {
    // 64 KiB, the size of the small files that main() uploads.
    std::vector<char> piece(64 << 10, 's');
    fs::create_directories(folder);
    std::atomic<int> next{0};
    // The clock starts after the folder is made and stops before it is removed, so only the files
    // themselves are timed.
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < parallel; ++t) {
        threads.emplace_back([&] {
            for (int i; (i = next++) < count;) {
                // The index makes each name unique, so the threads never collide on O_EXCL.
                const fs::path partial = folder / (".partial-" + std::to_string(i));
                const int fd =
                    ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd < 0) continue;
                // Linked only after a successful sync, so a file shows up under its final name
                // with its data already on disk. The partial name is removed either way.
                if (::write(fd, piece.data(), piece.size()) > 0 && ::fsync(fd) == 0) {
                    ::link(partial.c_str(), (folder / ("file-" + std::to_string(i))).c_str());
                }
                ::close(fd);
                ::unlink(partial.c_str());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    const double ms = seconds(Clock::now() - t0) * 1000;
    fs::remove_all(folder);
    return ms;
}

// -f turns an HTTP error status into a failing exit code, which main() counts. The path and the
// target stand unescaped in single quotes for the shell, so they must not contain one.
std::string curlCommand(const fs::path& file, std::uint16_t port, const std::string& target,
                        const std::string& token) {
    return "curl -sS -f -o /dev/null -T '" + file.string() + "' -H 'Authorization: Basic " +
           platform::foundation::base64Encoded("self:" + token) +
           "' -H 'Brindlemesh-Cap: 150' 'http://127.0.0.1:" + std::to_string(port) + target + "'";
}

// CPU seconds (user and system) that a process used so far.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself contain blanks or
    // brackets, so counting starts after the last ')'. Skipping two characters lands on field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        // Fields 14 and 15 are user and system time in clock ticks. At 100 ticks a second, 200 +
        // 50 ticks give 2.5 seconds.
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The figures of one sender, one for each round.
struct Runs {
    std::string name;
    std::vector<double> mibPerSecond;
};

// Prints the single runs next to the median, so that outliers stay visible.
void report(const Runs& runs) {
    std::printf("  %-28s median %6.0f MiB/s  (runs:", runs.name.c_str(), median(runs.mibPerSecond));
    for (const double v : runs.mibPerSecond)
        std::printf(" %.0f", v);
    std::printf(")\n");
}

// The disk's own pace for a file of that size: written from memory in 1 MiB pieces, then
// synced, as the stand-in does with an upload.
double diskMiBPerSecond(const fs::path& path, std::uint64_t size) {
    std::vector<char> piece(1 << 20, 'd');
    // The time covers opening, writing, syncing and closing; removing the file comes after.
    const auto t0 = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (std::uint64_t left = size; fd >= 0 && left > 0;) {
        // write() may take less than a full piece, so `left` falls by what was really written.
        const auto n = ::write(fd, piece.data(), std::min<std::uint64_t>(left, piece.size()));
        if (n <= 0) break;
        left -= static_cast<std::uint64_t>(n);
    }
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    const double wall = seconds(Clock::now() - t0);
    fs::remove(path);
    return static_cast<double>(size) / (1 << 20) / wall;
}

// A bm-netext and what the client needs to send to it.
struct Backend {
    Backend(const fs::path& inbox, const std::string& service)
        // Announcing the client's version, so that a bm-netext of another build can stand in.
        : process({"--inbox", inbox.string(), "--service", service, "--version",
                   std::string(platform::foundation::buildVersion())}),
          credentials([&] {
              const std::string reply = netexttest::credentialsReply(process.serviceName());
              return LocalAPICredentials::decode(
                  std::vector<std::uint8_t>(reply.begin(), reply.end()));
          }()),
          fetcher(std::make_shared<backendlinktest::FixedCredentials>(credentials)) {}
    // Members are initialised in this order, which the constructor needs: the process must run
    // before it can be asked for credentials, and the fetcher is built from those.
    netexttest::NetextProcess process;
    LocalAPICredentials credentials;
    std::shared_ptr<backendlinktest::FixedCredentials> fetcher;
};

}  // namespace

int main(int argc, char** argv) {
    // 0 is a valid size and leaves out the large uploads. At least one round is always run.
    const std::uint64_t bigMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int smallCount = argc > 2 ? std::atoi(argv[2]) : 200;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    // Shifting by 20 turns MiB into bytes: 1024 becomes 1073741824.
    const std::uint64_t bigBytes = bigMiB << 20;
    const double mib = static_cast<double>(bigBytes) / (1 << 20);

    bmtest::TemporaryDirectory dir{"bm-upload-bench"};
    // The stand-in's speed apart from the disk's: an inbox in memory as well as one on disk.
    std::string memoryTemplate = "/dev/shm/bm-upload-bench-XXXXXX";
    // mkdtemp() replaces the X's in the string itself, so the string then names the new directory.
    // If it fails, the "memory" inbox falls back to a folder in `dir`.
    const fs::path memory = ::mkdtemp(memoryTemplate.data()) ? fs::path(memoryTemplate) : dir / "m";
    const fs::path receivedInMemory = memory / "splice-receiver.bin";
    const fs::path receivedOnDisk = dir / "splice-receiver.bin";
    pid_t sinkPid = 0, memoryReceiverPid = 0, diskReceiverPid = 0;
    // All three forks come before the backends and the client are made. A fork copies only the
    // calling thread, so a lock held by another thread would stay locked in the child for good.
    const std::uint16_t sinkPort = startServer(sinkPid, sinkConnection);
    const std::uint16_t memoryReceiverPort = startServer(
        memoryReceiverPid, [&](int fd) { spliceReceiverConnection(fd, receivedInMemory); });
    const std::uint16_t diskReceiverPort =
        startServer(diskReceiverPid, [&](int fd) { spliceReceiverConnection(fd, receivedOnDisk); });
    ::setenv("BM_PREFERENCES_DIR", (dir / "prefs").c_str(), 1);
    // The process id in the service names keeps two benchmarks that run at once apart.
    const std::string pid = std::to_string(::getpid());
    Backend onDisk(dir / "inbox", "bench.netext.disk." + pid);
    Backend inMemory(memory / "inbox", "bench.netext.memory." + pid);

    auto client = std::make_shared<LocalAPIClientImpl>(std::make_shared<UserDefaultsStorage>(
        *platform::defaults::UserDefaults::withSuiteName("localapi.bench")));
    // The token can be anything, since the sink never looks at it.
    auto toSink = std::make_shared<backendlinktest::FixedCredentials>(
        LocalAPICredentials{std::to_string(sinkPort), "t"});
    // The fetcher decides which server the client's next call reaches, so it is switched before
    // each change of server from here on.
    client->credentialFetcher = onDisk.fetcher;
    const auto targets = backendlinktest::runWithMain(client->fileTargets());
    if (targets.empty()) {
        std::fprintf(stderr, "the stand-in lists no devices\n");
        return 1;
    }
    // Asked of the disk backend only, but its StableID is used for uploads to both.
    const FileTarget& device = targets.front();
    // The sink ignores the request path, so a made-up identifier is enough.
    FileTarget sinkTarget;
    sinkTarget.Node.StableID = "bench";
    // Adds up failed files of the client, failed curl runs and broken raw connections. A failure
    // does not stop the benchmark, but it sets the exit status.
    int failures = 0;
    // Blocks until the whole batch is done, which is what lets timed() measure it.
    auto send = [&](const FileTarget& target, std::vector<URL> files) {
        const auto result = backendlinktest::runWithMain(
            client->sendFiles(target, std::move(files), nullptr, false));
        for (const auto& [url, ok] : result)
            failures += ok ? 0 : 1;
        return result;
    };
    auto timed = [](const std::function<void()>& run) {
        const auto t0 = Clock::now();
        run();
        return seconds(Clock::now() - t0);
    };
    // Goes through a shell, so curl's figures include starting both processes; this weighs less
    // the larger the file is.
    auto curl = [&](const fs::path& file, std::uint16_t port, const std::string& target,
                    const std::string& token) {
        const auto command = curlCommand(file, port, target, token);
        failures += std::system(command.c_str()) == 0 ? 0 : 1;
    };

    // Memory after a small upload, then after the big one: the body is streamed, so the peak
    // should not grow with the file.
    const fs::path warm = dir / "warm.bin";
    writeFile(warm, 16ull << 20);
    client->credentialFetcher = toSink;
    send(sinkTarget, {URL::fileURLWithPath(warm.string())});
    // Must be read before the first big upload, because the peak cannot fall again afterwards.
    const long rssAfterSmall = peakRSSKiB();

    const fs::path big = dir / "big.bin";
    const URL bigURL = URL::fileURLWithPath(big.string());
    writeFile(big, bigBytes);
    warmCache(big);
    // 0 MiB: the small files only.
    const int bigRounds = bigMiB > 0 ? rounds : 0;

    // 1. Into the plain sink: the client against curl and the loopback ceiling.
    Runs clientSink{"sendFiles -> sink"}, curlSink{"curl -T -> sink"},
        rawSink{"raw sendfile -> sink"};
    long rssAfterBig = 0;
    for (int round = 0; round < bigRounds; ++round) {
        // Throughput is size over wall time: 1024 MiB in 0.5 seconds gives 2048 MiB/s.
        clientSink.mibPerSecond.push_back(mib / timed([&] { send(sinkTarget, {bigURL}); }));
        // Read right after the client's first big upload, before the other senders could raise the
        // peak.
        if (round == 0) rssAfterBig = peakRSSKiB();
        curlSink.mibPerSecond.push_back(
            mib / timed([&] { curl(big, sinkPort, "/localapi/v0/file-put/bench/curl.bin", "t"); }));
        rawSink.mibPerSecond.push_back(
            mib / timed([&] { failures += rawSendfile(sinkPort, big, bigBytes) ? 0 : 1; }));
    }

    // 2. Into bm-netext: one upload at a time (client, curl and the receiving ceiling in turn),
    // then several at once.
    const std::string putPath = "/localapi/v0/file-put/" + device.Node.StableID + "/";
    // Credentials that lead the client to a splice receiver; only the port matters there.
    auto toReceiver = [](std::uint16_t port) {
        return std::make_shared<backendlinktest::FixedCredentials>(
            LocalAPICredentials{std::to_string(port), "t"});
    };
    // One round trip through a storage place, memory or disk: the backend, where its files land,
    // the matching splice receiver and the results of the four senders.
    struct Into {
        Backend& backend;
        fs::path inbox;
        std::uint16_t receiverPort;
        fs::path received;
        Runs viaClient, viaCurl, rawToReceiver, clientToReceiver;
    };
    Into intoMemory{inMemory,
                    memory / "inbox",
                    memoryReceiverPort,
                    receivedInMemory,
                    {"sendFiles -> bm-netext (mem)"},
                    {"curl -T -> bm-netext (mem)"},
                    {"raw -> splice receiver (mem)"},
                    {"sendFiles -> splice recv (mem)"}};
    Into intoDisk{onDisk,
                  dir / "inbox",
                  diskReceiverPort,
                  receivedOnDisk,
                  {"sendFiles -> bm-netext (disk)"},
                  {"curl -T -> bm-netext (disk)"},
                  {"raw -> splice receiver (disk)"},
                  {"sendFiles -> splice recv (disk)"}};
    Runs diskAlone{"the disk: write + fsync"};
    for (int round = 0; round < bigRounds; ++round) {
        for (Into* into : {&intoMemory, &intoDisk}) {
            Backend& backend = into->backend;
            // Only the client looks at this; curl and the raw sender get their port directly.
            client->credentialFetcher = backend.fetcher;
            into->viaClient.mibPerSecond.push_back(mib / timed([&] { send(device, {bigURL}); }));
            // Removed outside the timed call, so that each round starts without the earlier copy.
            // In the memory inbox a leftover would also keep its full size in RAM.
            fs::remove(into->inbox / device.Node.StableID / "big.bin");
            into->viaCurl.mibPerSecond.push_back(mib / timed([&] {
                                                     curl(big, backend.process.port(),
                                                          putPath + "big-curl.bin",
                                                          backend.credentials.token);
                                                 }));
            fs::remove(into->inbox / device.Node.StableID / "big-curl.bin");
            into->rawToReceiver.mibPerSecond.push_back(
                mib /
                timed([&] { failures += rawSendfile(into->receiverPort, big, bigBytes) ? 0 : 1; }));
            fs::remove(into->received);
            // The same client against the bare receiver; next to viaClient this shows what
            // bm-netext's own work costs.
            client->credentialFetcher = toReceiver(into->receiverPort);
            into->clientToReceiver.mibPerSecond.push_back(
                mib / timed([&] { send(sinkTarget, {bigURL}); }));
            fs::remove(into->received);
        }
        // Measured in each round, so the disk's pace comes from the same stretch of time as the
        // uploads it is compared with.
        diskAlone.mibPerSecond.push_back(diskMiBPerSecond(dir / "disk.bin", bigBytes));
    }

    constexpr int kParallel = 4;
    std::vector<URL> quarters;
    for (int i = 0; i < kParallel; ++i) {
        const fs::path part = dir / ("part-" + std::to_string(i) + ".bin");
        // The parts add up to the big file, 4 x 256 MiB for 1024, so `mib` remains the right total
        // for the throughput below.
        writeFile(part, bigBytes / kParallel);
        warmCache(part);
        quarters.push_back(URL::fileURLWithPath(part.string()));
    }
    Runs parallelMemory{"4 at once -> bm-netext (mem)"};
    std::vector<double> cores;
    client->credentialFetcher = inMemory.fetcher;
    for (int round = 0; round < bigRounds; ++round) {
        // Processor time used during the upload over its wall time gives the cores kept busy: 3
        // CPU seconds in 1.5 seconds are 2 cores.
        const double cpu0 = cpuSeconds(inMemory.process.pid());
        const double wall = timed([&] { send(device, quarters); });
        cores.push_back((cpuSeconds(inMemory.process.pid()) - cpu0) / wall);
        parallelMemory.mibPerSecond.push_back(mib / wall);
        // The files arrive under their own names, so they are removed by those before the next
        // round.
        for (int i = 0; i < kParallel; ++i)
            fs::remove(memory / "inbox" / device.Node.StableID /
                       ("part-" + std::to_string(i) + ".bin"));
    }

    // 3. Many small files, each written and synced by bm-netext before it answers.
    std::vector<URL> smallFiles;
    for (int i = 0; i < smallCount; ++i) {
        const fs::path path = dir / "small" / ("file-" + std::to_string(i) + ".bin");
        fs::create_directories(path.parent_path());
        writeFile(path, 64 << 10);
        smallFiles.push_back(URL::fileURLWithPath(path.string()));
    }
    std::vector<fs::path> smallPaths;
    for (const URL& url : smallFiles)
        smallPaths.push_back(url.path());
    // Also used for the raw sender's connections and the disk test's threads, so that all three
    // work with the same parallelism.
    const int perHost = platform::net::URLSessionConfiguration::defaultConfiguration()
                            .httpMaximumConnectionsPerHost;
    struct SmallInto {
        Backend& backend;
        fs::path inbox;
        std::vector<double> viaClient, raw;
    };
    // Both start with empty result lists; the loop below fills one entry a round.
    SmallInto smallDisk{onDisk, dir / "inbox", {}, {}};
    SmallInto smallMemory{inMemory, memory / "inbox", {}, {}};
    // In turn within each round: the client, the same PUTs without it, the disk alone.
    std::vector<double> smallSink, rawSmallSink, smallDiskAlone;
    // Uses `rounds`, not bigRounds, so the small files are measured even when the big size is 0.
    for (int round = 0; round < rounds; ++round) {
        client->credentialFetcher = toSink;
        // In milliseconds for the whole batch, not for each file.
        smallSink.push_back(timed([&] { send(sinkTarget, smallFiles); }) * 1000);
        rawSmallSink.push_back(timed([&] {
                                   failures += rawKeepAlivePuts(sinkPort, "Basic dDp0",
                                                                "/localapi/v0/file-put/bench/",
                                                                smallPaths, perHost);
                               }) *
                               1000);
        for (SmallInto* into : {&smallDisk, &smallMemory}) {
            // The client's uploads keep their names, file-0.bin and so on, while the raw sender's
            // are raw-0.bin and so on; the prefix picks which to clear, outside the timed part.
            auto removeAll = [&](const std::string& prefix) {
                for (int i = 0; i < smallCount; ++i) {
                    fs::remove(into->inbox / device.Node.StableID /
                               (prefix + std::to_string(i) + ".bin"));
                }
            };
            client->credentialFetcher = into->backend.fetcher;
            into->viaClient.push_back(timed([&] { send(device, smallFiles); }) * 1000);
            removeAll("file-");
            // bm-netext gets its real token here, unlike the sink, where a fixed header will do.
            const std::string authorization =
                "Basic " +
                platform::foundation::base64Encoded("self:" + into->backend.credentials.token);
            into->raw.push_back(timed([&] {
                                    failures += rawKeepAlivePuts(into->backend.process.port(),
                                                                 authorization, putPath + "raw-",
                                                                 smallPaths, perHost);
                                }) *
                                1000);
            removeAll("raw-");
            // The disk alone is measured once a round, beside the disk inbox.
            if (into == &smallDisk) {
                smallDiskAlone.push_back(
                    diskSmallFilesMs(dir / "small-alone", smallCount, perHost));
            }
        }
    }

    // The servers accept connections for ever, so they are killed, then waited for so that no
    // zombies remain.
    for (const pid_t server : {sinkPid, memoryReceiverPid, diskReceiverPid}) {
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
    }
    // With an error code, a failed removal does not throw, and the results below are still
    // printed.
    std::error_code ignored;
    fs::remove_all(memory, ignored);

    // Without big rounds the medians would be 0 and the ratios 0 / 0, so the section is left out.
    if (bigRounds > 0) {
        std::printf("one file of %llu MiB, %d rounds, senders in turn, file cache warm\n",
                    static_cast<unsigned long long>(bigMiB), rounds);
        std::printf("into a plain sink:\n");
        report(clientSink);
        report(curlSink);
        report(rawSink);
        // Above 1 the client is the faster one: medians of 1800 and 2000 give 0.90.
        std::printf("  sendFiles / curl: %.2f   sendFiles / raw sendfile: %.2f\n",
                    median(clientSink.mibPerSecond) / median(curlSink.mibPerSecond),
                    median(clientSink.mibPerSecond) / median(rawSink.mibPerSecond));
        std::printf(
            "peak RSS of the client: %ld KiB after a 16 MiB upload, %ld KiB after %llu MiB\n",
            rssAfterSmall, rssAfterBig, static_cast<unsigned long long>(bigMiB));
        std::printf("into bm-netext, inbox in memory (%s) or on disk (%s):\n", memory.c_str(),
                    dir.path().c_str());
        for (const Into* into : {&intoMemory, &intoDisk}) {
            report(into->viaClient);
            report(into->viaCurl);
            report(into->rawToReceiver);
            report(into->clientToReceiver);
        }
        report(diskAlone);
        report(parallelMemory);
        std::printf(
            "  sendFiles / curl (mem): %.2f   sendFiles into bm-netext / into the splice "
            "receiver (mem): %.2f   bm-netext CPU during 4 at once: %.2f cores\n",
            median(intoMemory.viaClient.mibPerSecond) / median(intoMemory.viaCurl.mibPerSecond),
            median(intoMemory.viaClient.mibPerSecond) /
                median(intoMemory.clientToReceiver.mibPerSecond),
            median(cores));
    }
    // Here lower is better, unlike the MiB/s figures above.
    auto reportSmall = [&](const char* where, const std::vector<double>& runs) {
        std::printf("%d files of 64 KiB %-44s median %6.1f ms  (runs:", smallCount, where,
                    median(runs));
        for (const double ms : runs)
            std::printf(" %.1f", ms);
        std::printf(")\n");
    };
    std::printf("small files, %d connections as a URL session keeps to one host:\n", perHost);
    reportSmall("sendFiles -> the plain sink", smallSink);
    reportSmall("raw PUTs -> the plain sink", rawSmallSink);
    reportSmall("sendFiles -> bm-netext (disk)", smallDisk.viaClient);
    reportSmall("raw PUTs -> bm-netext (disk)", smallDisk.raw);
    reportSmall("the disk alone: write + fsync + link", smallDiskAlone);
    reportSmall("sendFiles -> bm-netext (mem)", smallMemory.viaClient);
    reportSmall("raw PUTs -> bm-netext (mem)", smallMemory.raw);
    if (failures > 0) std::printf("FAILED uploads: %d\n", failures);
    platform::concurrency::shutdown();
    // The figures are printed in any case; the status tells a calling script whether each upload
    // behind them succeeded.
    return failures > 0 ? 1 : 0;
}
