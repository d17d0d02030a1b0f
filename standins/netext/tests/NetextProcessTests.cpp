/*
 * Runs the real bm-netext program and checks it from outside: HTTP answers, files in the inbox,
 * exit status and printed text. The fixture gives each test its own folder and server, and fetches
 * the token over XPC as a client would; requests then carry it as Basic authorization. Ordinary
 * requests use one connection each, while RawUpload drives a socket by hand for uploads that
 * stall, break off or share a connection. Since the server works in another process, tests either
 * poll the inbox or end the server before they look for leftovers.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/process/Process.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace netexttest;
using nlohmann::json;
namespace fs = std::filesystem;

// Names both the device in the upload path and the folder below the inbox where its files land. It
// belongs to the crewnet the server uses when no crewnet file is given.
constexpr const char* kDevice = "nDemoMac1CNTRL";

// Every regular file below `root`, relative to it.
std::set<std::string> filesBelow(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Whatever is not a directory counts, so a partial file left under another name shows up
        // too. Empty folders do not.
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

// A connection that sends an upload's header and as much of its body as the test wants.
class RawUpload {
  public:
    // `announced` goes into Content-Length whatever is sent later; the gap between the two is how
    // tests cut an upload short. There is no "Connection: close", so the connection can carry
    // further requests.
    RawUpload(std::uint16_t port, const std::string& target,
              const std::vector<std::pair<std::string, std::string>>& headers,
              std::uint64_t announced) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("cannot connect to the LocalAPI");
        }
        std::string head = "PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto& [k, v] : headers)
            head += k + ": " + v + "\r\n";
        head += "Content-Length: " + std::to_string(announced) + "\r\n\r\n";
        send(head);
    }
    ~RawUpload() { close(); }
    RawUpload(const RawUpload&) = delete;
    RawUpload& operator=(const RawUpload&) = delete;

    // Loops because the kernel may take only part of the bytes. A failure is not reported; the
    // test sees it in the answer.
    void send(const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the server may have given up on us
            sent += static_cast<std::size_t>(n);
        }
    }
    // Sends filler in pieces of at most 64 KiB: 100 * 1024 bytes go out as 65536 and then 36864.
    void sendBody(std::uint64_t size) {
        std::string piece(64 * 1024, 'b');
        while (size > 0) {
            const auto n = std::min<std::uint64_t>(size, piece.size());
            send(piece.substr(0, n));
            size -= n;
        }
    }
    // Ends only the sending side: the server sees the end of the stream, yet its answer can still
    // be read.
    void shutdownSending() { ::shutdown(fd_, SHUT_WR); }
    // One whole answer (header and the body it announces), leaving the connection open; the
    // status, or 0 when the server hung up first.
    int nextAnswer(std::string* body = nullptr) {
        for (;;) {
            // Looks at the leftover bytes before reading more, as one recv() may have brought two
            // answers. Polling first would wait for data that is already here.
            const auto end = pending_.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::string lower = pending_.substr(0, end);
                for (auto& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // Searched in a lower-case copy, since header names ignore case. The pattern is 17
                // characters long, so the number starts 17 after the match. Without the header the
                // length is 0, which suits a 100 answer.
                const auto at = lower.find("\r\ncontent-length:");
                const std::size_t length =
                    at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
                // The body may still be under way; then more is read and the header parsed again.
                if (pending_.size() >= end + 4 + length) {
                    const int status = std::stoi(pending_.substr(9, 3));
                    if (body) *body = pending_.substr(end + 4, length);
                    // Removes just this answer, so that the next call starts at the following one.
                    pending_.erase(0, end + 4 + length);
                    return status;
                }
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) return 0;
            char buf[4096];
            const auto n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return 0;
            pending_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // What the server says until it hangs up (or 30 s passed).
    std::string answer() {
        // Reads until the end of the stream, so it suits a connection the server is going to
        // close; on one kept open it would sit out the 30 seconds.
        std::string raw;
        char buf[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) break;
            const auto n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            raw.append(buf, static_cast<std::size_t>(n));
        }
        return raw;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Marks it closed, so the destructor after an explicit close() cannot close a descriptor
        // that has since been given to something else.
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    std::string pending_;
};

// Whether the folder holds anything, read while the server may be removing its files.
bool holdsSomething(const fs::path& folder) {
    // The error_code overload makes a folder that does not exist, or vanishes meanwhile, count as
    // empty instead of throwing.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    return !ec && it != fs::directory_iterator();
}

// Waits (up to 20 s) until the folder is empty: the server drops a cut-off upload once it
// notices, which is after the client left.
bool becomesEmpty(const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // Checked before the deadline, so the folder is looked at at least once and at success the
        // wait ends at once.
        if (!holdsSomething(folder)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// One server per test, once start() has been called; the helpers below need its port and token.
class NetextProcessTest : public testing::Test {
  protected:
    // Starts the server with its inbox below this test's folder and takes the token from the XPC
    // reply. `extra` goes after the standard arguments.
    void start(std::vector<std::string> extra = {}) {
        // The process id in the service name keeps test binaries that run at the same time from
        // claiming the same service.
        std::vector<std::string> args{"--inbox", (dir.path() / "inbox").string(), "--service",
                                      "test.netext." + std::to_string(::getpid())};
        args.insert(args.end(), extra.begin(), extra.end());
        netext = std::make_unique<NetextProcess>(args);
        const std::string reply = credentialsReply(netext->serviceName());
        ASSERT_FALSE(reply.empty());
        const json credentials = json::parse(reply);
        ASSERT_TRUE(credentials["port"].is_string());
        // The reply carries the port as a string, which must be the port printed on start: both
        // ways of finding the server have to agree.
        EXPECT_EQ(credentials["port"], std::to_string(netext->port()));
        token = credentials["token"];
    }
    std::vector<std::pair<std::string, std::string>> authorized() const {
        return {{"Authorization", basicAuthorization("self", token)}, {"Brindlemesh-Cap", "150"}};
    }
    // `name` goes into the request path as it is, so callers do any percent-encoding themselves.
    // That lets tests send malformed names too.
    HttpResponse put(const std::string& name, const std::string& body) {
        return httpRequest(netext->port(), "PUT",
                           std::string("/localapi/v0/file-put/") + kDevice + "/" + name,
                           authorized(), body);
    }

    // Declared before the process on purpose: members are destroyed in reverse order, so the
    // server has ended before its inbox is deleted.
    bmtest::TemporaryDirectory dir{"bm-netext-test"};
    std::unique_ptr<NetextProcess> netext;
    std::string token;
};

TEST_F(NetextProcessTest, AnswersOnlyRequestsThatCarryTheToken) {
    start();
    auto ok = httpRequest(netext->port(), "GET", "/localapi/v0/file-targets", authorized());
    EXPECT_EQ(ok.status, 200);
    EXPECT_FALSE(ok.header("Brindlemesh-Version").empty());
    EXPECT_TRUE(json::parse(ok.body).is_array());
    auto profile =
        httpRequest(netext->port(), "GET", "/localapi/v0/profiles/current", authorized());
    EXPECT_EQ(profile.status, 200);
    EXPECT_TRUE(json::parse(profile.body)["UserProfile"]["ID"].is_number_integer());

    // The right token with one character added, so a comparison that only looks at the beginning
    // would be caught.
    auto wrong = httpRequest(
        netext->port(), "GET", "/localapi/v0/file-targets",
        {{"Authorization", basicAuthorization("self", token + "0")}, {"Brindlemesh-Cap", "150"}});
    auto missing = httpRequest(netext->port(), "GET", "/localapi/v0/file-targets",
                               {{"Brindlemesh-Cap", "150"}});
    for (const auto* refused : {&wrong, &missing}) {
        EXPECT_EQ(refused->status, 401);
        // The version header is present on the accepted request above, and must not be given to a
        // client without the token.
        EXPECT_FALSE(refused->hasHeader("Brindlemesh-Version"));
        EXPECT_TRUE(json::parse(refused->body)["Error"].is_string());
        EXPECT_EQ(refused->body.find(token), std::string::npos);
    }
    // With a valid token an unknown path is a 404, so authorization and routing are told apart.
    auto unknown = httpRequest(netext->port(), "GET", "/localapi/v0/status", authorized());
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(json::parse(unknown.body)["Error"].is_string());

    // The token is a secret: not in its log, not in any file it made.
    netext->kill(SIGTERM);
    // Read after kill() has waited for the exit, so the log holds whatever was written during
    // shutdown as well.
    EXPECT_EQ(netext->standardError().find(token), std::string::npos);
    for (const auto& file : filesBelow(dir.path())) {
        EXPECT_EQ(bmtest::readFile(dir.path() / file).find(token), std::string::npos) << file;
    }
}

// Follows uploads from the request to the bytes on disk, and checks that a taken name is refused
// rather than overwritten.
TEST_F(NetextProcessTest, UploadsLandInTheDeviceInboxAndKeepTheFirstCopy) {
    start();
    auto first = put("hello%20world.txt", "first copy");
    EXPECT_EQ(first.status, 200);
    EXPECT_FALSE(first.header("Brindlemesh-Version").empty());
    // The %20 of the request has become a space: the name is decoded before it is used as a file
    // name.
    const fs::path landed = dir.path() / "inbox" / kDevice / "hello world.txt";
    EXPECT_EQ(bmtest::readFile(landed), "first copy");

    auto second = put("hello%20world.txt", "second copy");
    EXPECT_EQ(second.status, 409);
    EXPECT_TRUE(json::parse(second.body)["Error"].is_string());
    EXPECT_EQ(bmtest::readFile(landed), "first copy");

    // Bigger than one chunk, with every byte value, arrives unchanged.
    std::string big(5 * (1 << 20) + 123, '\0');
    // 131 is odd, so the values run through all 256 bytes before repeating (0, 131, 6, ...). Line
    // breaks and zero bytes are among them, which would expose any handling of the body as text.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 131) % 256);
    EXPECT_EQ(put("big.bin", big).status, 200);
    EXPECT_EQ(bmtest::readFile(dir.path() / "inbox" / kDevice / "big.bin"), big);

    // A body of length 0 is a complete upload and has to create a file, unlike one cut off before
    // its first byte.
    auto empty = put("empty", "");
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(fs::exists(dir.path() / "inbox" / kDevice / "empty"));

    auto unknown =
        httpRequest(netext->port(), "PUT", "/localapi/v0/file-put/nNoSuch/f", authorized(), "x");
    EXPECT_EQ(unknown.status, 404);
    // Compares the whole set, so a file for the unknown device or a forgotten temporary file would
    // fail here too.
    EXPECT_EQ(filesBelow(dir.path() / "inbox"),
              (std::set<std::string>{std::string(kDevice) + "/hello world.txt",
                                     std::string(kDevice) + "/big.bin",
                                     std::string(kDevice) + "/empty"}));
}

// Each case announces 5 MiB and delivers less. Neither a partial file nor a success answer may
// result, however far the upload got.
TEST_F(NetextProcessTest, AnUploadCutShortLeavesNothingAndTheServerGoesOn) {
    start();
    const std::string target = std::string("/localapi/v0/file-put/") + kDevice + "/cut.bin";
    const std::uint64_t announced = 5 * (1 << 20);
    struct Case {
        const char* name;
        std::uint64_t sent;  // of the body, before the client stops
        bool halfClose;      // stops sending but waits for an answer, or hangs up
    };
    // The amounts run from nothing to 5242879 of the 5242880 bytes, so the end is tested both
    // before any data and at the last byte.
    const Case cases[] = {
        {"hangs up after the header", 0, false},
        {"hangs up within the first pipe's worth", 100 * 1024, false},
        {"hangs up after several pipes' worth", 3 * (1 << 20) + 5, false},
        {"stops sending short and waits", 100 * 1024, true},
        {"stops sending one byte short and waits", announced - 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case but the same file name, so a leftover from any of them
        // would also block the final upload.
        RawUpload upload(netext->port(), target, authorized(), announced);
        upload.sendBody(c.sent);
        if (c.halfClose) {
            // The server can still answer here. Reading until it hangs up shows that it notices
            // the end of the stream instead of waiting for the missing bytes.
            upload.shutdownSending();
            // No answer at all: a short body is not a stored file.
            EXPECT_EQ(upload.answer().find("HTTP/1.1 2"), std::string::npos);
        } else {
            upload.close();
        }
        EXPECT_TRUE(becomesEmpty(dir.path() / "inbox" / kDevice));
    }
    // Still serving, and the name is free.
    EXPECT_EQ(put("cut.bin", "whole").status, 200);
    EXPECT_EQ(bmtest::readFile(dir.path() / "inbox" / kDevice / "cut.bin"), "whole");
}

// Checks that the server takes exactly each request's bytes from a shared connection. One byte too
// many or too few would garble the request after it.
TEST_F(NetextProcessTest, AKeptAliveConnectionCarriesUploadsAndOtherRequestsInTurn) {
    start();
    std::string auth;
    for (const auto& [k, v] : authorized())
        auth += k + ": " + v + "\r\n";
    const std::string path = std::string("/localapi/v0/file-put/") + kDevice + "/";
    const std::string put = "PUT " + path;
    // Builds a complete request as one string, so that several can be joined and sent together.
    // `extra` takes whole header lines, each with its own line end.
    auto upload = [&](const std::string& name, const std::string& body,
                      const std::string& extra = {}) {
        return put + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + extra +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    std::string big(3 * (1 << 20) + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 13) % 256);
    // The constructor sends the header alone, with 5 bytes announced; the body follows separately.
    RawUpload connection(netext->port(), path + "first.txt", authorized(), 5);
    connection.send("first");
    EXPECT_EQ(connection.nextAnswer(), 200);
    // Two uploads at once (the second waits in the socket), then a read, a refused upload, one
    // that asks to go ahead first, and one of several pipes' worth: all in order, one answer
    // each.
    connection.send(upload("second.txt", "second") + upload("third.txt", "third"));
    EXPECT_EQ(connection.nextAnswer(), 200);
    EXPECT_EQ(connection.nextAnswer(), 200);
    connection.send("GET /localapi/v0/file-targets HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                    "\r\n");
    std::string targets;
    EXPECT_EQ(connection.nextAnswer(&targets), 200);
    EXPECT_TRUE(json::parse(targets).is_array());
    // The name is taken, so this is refused, yet its 5 body bytes are on the connection all the
    // same. The next request works only if they do not get read as its beginning.
    connection.send(upload("first.txt", "again"));
    EXPECT_EQ(connection.nextAnswer(), 409);
    // Sends just the header: the body is held back until the interim 100 has come, and the final
    // 200 is a second answer.
    connection.send(put + "asked.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                    "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(connection.nextAnswer(), 100);
    connection.send("asked");
    EXPECT_EQ(connection.nextAnswer(), 200);
    connection.send(upload("big.bin", big));
    EXPECT_EQ(connection.nextAnswer(), 200);
    // After a pause longer than an upload thread waits for more.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connection.send(upload("late.txt", "late"));
    EXPECT_EQ(connection.nextAnswer(), 200);

    const fs::path inbox = dir.path() / "inbox" / kDevice;
    EXPECT_EQ(bmtest::readFile(inbox / "first.txt"), "first");
    EXPECT_EQ(bmtest::readFile(inbox / "second.txt"), "second");
    EXPECT_EQ(bmtest::readFile(inbox / "third.txt"), "third");
    EXPECT_EQ(bmtest::readFile(inbox / "asked.txt"), "asked");
    EXPECT_EQ(bmtest::readFile(inbox / "big.bin"), big);
    EXPECT_EQ(bmtest::readFile(inbox / "late.txt"), "late");
    // Six uploads succeeded; the refused one must not have added a file.
    EXPECT_EQ(filesBelow(inbox).size(), 6u);
}

// Stopping the server must end an upload that still waits for its client, and remove what it had
// stored so far.
TEST_F(NetextProcessTest, AStalledUploadDoesNotHoldUpTheExit) {
    start();
    RawUpload upload(netext->port(),
                     std::string("/localapi/v0/file-put/") + kDevice + "/stalled.bin", authorized(),
                     1 << 20);
    // 1000 of the 1048576 announced bytes, after which the client stays silent with the connection
    // open.
    upload.sendBody(1000);
    // The server has the upload in hand before it is told to stop.
    ASSERT_TRUE([&] {
        // Up to 2000 rounds of 10 ms, about 20 seconds. Without this wait the signal could arrive
        // before the upload had begun, and the test would prove nothing.
        for (int i = 0; i < 2000; ++i) {
            if (holdsSomething(dir.path() / "inbox" / kDevice)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }());
    const auto begin = std::chrono::steady_clock::now();
    // kill() returns once the process has ended, so the time measured is that of the whole
    // shutdown.
    netext->kill(SIGTERM);
    // Far below the minute after which a silent client counts as gone.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    // No polling needed: the process is gone, so whatever lies in the folder now would stay there.
    EXPECT_FALSE(holdsSomething(dir.path() / "inbox" / kDevice));
}

TEST_F(NetextProcessTest, AFileTheDiskRefusesIsAnsweredAsAnErrorAndLeavesNothing) {
    // The file-size limit makes writes past 1 MiB fail (EFBIG), as a full disk would; the
    // signal it would raise is ignored, which the child inherits along with the limit.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // The default action of SIGXFSZ ends the process. An ignored signal stays ignored across exec,
    // so the server gets a write error it can answer instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit is lowered. An unprivileged process could not raise the hard one again,
    // and the old value is put back below.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The child has to start while the limit is in force; it keeps its own copy, so restoring ours
    // afterwards does not lift it there.
    start();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    // One size fails on the very last byte (1048577 against a limit of 1048576), the other goes
    // far past the limit, with much of the body still to come.
    for (const std::size_t size : {std::size_t(1 << 20) + 1, std::size_t(6 << 20)}) {
        SCOPED_TRACE(size);
        auto refused = put("too-big.bin", std::string(size, 'x'));
        EXPECT_EQ(refused.status, 500);
        // The message names the file, so a client can tell which upload failed.
        EXPECT_NE(json::parse(refused.body)["Error"].get<std::string>().find("too-big.bin"),
                  std::string::npos);
        EXPECT_TRUE(becomesEmpty(dir.path() / "inbox" / kDevice));
    }
    // Below the limit all is well, the refused name is free, and nothing of a refused body
    // reaches the next one (large enough to go through the pipe that the refused one used).
    std::string fits(900 * 1024, '\0');
    // The pattern repeats every 251 bytes, a prime, so blocks of a power of two that are swapped
    // or shifted do not line up and the comparison notices.
    for (std::size_t i = 0; i < fits.size(); ++i)
        fits[i] = static_cast<char>((i * 7) % 251);
    for (int i = 0; i < 3; ++i) {
        // Needed from the second round on, since a name in use is answered with 409. In the first
        // round there is nothing to remove, which is not an error.
        fs::remove(dir.path() / "inbox" / kDevice / "too-big.bin");
        EXPECT_EQ(put("too-big.bin", fits).status, 200);
        EXPECT_EQ(bmtest::readFile(dir.path() / "inbox" / kDevice / "too-big.bin"), fits);
    }
    EXPECT_EQ(filesBelow(dir.path() / "inbox"),
              (std::set<std::string>{std::string(kDevice) + "/too-big.bin"}));
}

TEST_F(NetextProcessTest, NamesThatLeaveTheInboxAreRefused) {
    start();
    // An accepted upload first: the device folder exists from here on, and the final comparison
    // has one expected file.
    ASSERT_EQ(put("ok.txt", "ok").status, 200);
    // Separators and dots come both plain and percent-encoded, so a check made only before
    // decoding would miss some. The list also has an encoded zero byte, an empty name and an
    // absolute path.
    const std::vector<std::string> names = {"..",
                                            "%2E%2E",
                                            "..%2Fescaped.txt",
                                            "%2E%2E%2Fescaped.txt",
                                            "a%2Fb.txt",
                                            "..%2F..%2Fescaped.txt",
                                            "../../escaped.txt",
                                            "x%00y",
                                            ".",
                                            "",
                                            "%2Fetc%2Fescaped.txt"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto refused = put(name, "must not be written");
        EXPECT_EQ(refused.status, 400);
        EXPECT_TRUE(json::parse(refused.body)["Error"].is_string());
    }
    // Dot segments in the device part are refused the same way.
    auto device = httpRequest(netext->port(), "PUT", "/localapi/v0/file-put/%2E%2E/escaped.txt",
                              authorized(), "must not be written");
    EXPECT_EQ(device.status, 400);
    netext->kill(SIGTERM);
    // Looks at the whole test folder, not just the inbox. From the device folder,
    // "..%2Fescaped.txt" would land in the inbox and "..%2F..%2Fescaped.txt" beside it, and both
    // places are covered.
    EXPECT_EQ(filesBelow(dir.path()),
              (std::set<std::string>{"inbox/" + std::string(kDevice) + "/ok.txt"}));
}

// Faults from the file and from the command line must hold together: the file changes the version
// and the file-targets answer, the flag makes file-put fail.
TEST_F(NetextProcessTest, FaultsFromTheCrewnetFileAndFlags) {
    json crewnet = json::parse(R"({
        "profile": {"ID": "p", "Name": "n", "Key": "k", "LocalUserID": "1",
                    "UserProfile": {"ID": 7, "DisplayName": "Seven", "LoginName": "seven"}},
        "users": [{"ID": 7, "DisplayName": "Seven", "LoginName": "seven"}],
        "devices": [{"Node": {"ID": 1, "StableID": "nSeven", "Name": "s", "User": 7, "Key": "k",
                              "Hostinfo": {"OS": "linux"}, "ComputedName": "s",
                              "ComputedNameWithHost": "s"}}],
        "faults": {"version": "7.7.7-tq-gq",
                   "endpoints": {"file-targets": {"status": 200,
                       "body": "file sharing not enabled by Brindlemesh admin"}}}
    })");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server reads it.
    std::ofstream(dir.path() / "crewnet.json") << crewnet.dump();
    start({(dir.path() / "crewnet.json").string(), "--fault", "file-put=500"});

    auto targets = httpRequest(netext->port(), "GET", "/localapi/v0/file-targets", authorized());
    EXPECT_EQ(targets.status, 200);
    // The fault replaces the body with text that is not JSON although the status is 200, so the
    // body is compared as it is rather than parsed.
    EXPECT_EQ(targets.body, "file sharing not enabled by Brindlemesh admin");
    EXPECT_EQ(targets.header("Brindlemesh-Version"), "7.7.7-tq-gq");
    auto profile =
        httpRequest(netext->port(), "GET", "/localapi/v0/profiles/current", authorized());
    // An endpoint without a fault still answers from the loaded crewnet.
    EXPECT_EQ(json::parse(profile.body)["UserProfile"]["DisplayName"], "Seven");
    auto upload =
        httpRequest(netext->port(), "PUT", "/localapi/v0/file-put/nSeven/f", authorized(), "x");
    EXPECT_EQ(upload.status, 500);
    // A faulted upload must fail without storing anything.
    EXPECT_FALSE(fs::exists(dir.path() / "inbox" / "nSeven" / "f"));
}

TEST_F(NetextProcessTest, DelayHoldsTheAnswerBack) {
    start({"--fault-delay", "file-targets=600"});
    // Taken before the request, so the time includes the connection; that can only lengthen it and
    // cannot make a missing delay pass.
    const auto begin = std::chrono::steady_clock::now();
    auto targets = httpRequest(netext->port(), "GET", "/localapi/v0/file-targets", authorized());
    EXPECT_EQ(targets.status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(600));
}

TEST_F(NetextProcessTest, PrintsItsSocketAndInboxAndItsHelpNamesTheSocketFolder) {
    start();
    // The socket lies directly in the folder from BM_XPC_USER_DIR, under the service's name.
    EXPECT_EQ(netext->socketPath(), testXpcDir() / netext->serviceName());
    EXPECT_TRUE(fs::is_socket(netext->socketPath()));
    EXPECT_EQ(netext->inbox(), dir.path() / "inbox");

    // Run without NetextProcess, whose constructor waits for start-up lines that --help does not
    // print.
    platform::process::Process help(BM_NETEXT_PROGRAM, {"--help"});
    help.setStandardOutput(platform::process::StandardStream::pipe());
    help.launch();
    std::string text;
    char buf[4096];
    // Reads to the end before waiting for the exit: a child blocked on a full pipe would never
    // end.
    for (ssize_t n; (n = ::read(help.standardOutput(), buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    help.waitUntilExit();
    EXPECT_EQ(help.terminationStatus(), 0);
    EXPECT_NE(text.find("BM_XPC_USER_DIR"), std::string::npos) << text;
}

// Both ways to fail before anything is served: a file that is valid JSON but has a number where
// the profile belongs, and an unknown flag. Each must end the program by itself, or
// waitUntilExit() would not return.
TEST(NetextProgram, RefusesABadCrewnetFileWithAnErrorAndStatus2) {
    bmtest::TemporaryDirectory dir{"bm-netext-test"};
    std::ofstream(dir.path() / "crewnet.json") << R"({"profile": 5})";
    platform::process::Process bad(BM_NETEXT_PROGRAM, {(dir.path() / "crewnet.json").string()});
    bad.launch();
    bad.waitUntilExit();
    EXPECT_EQ(bad.terminationStatus(), 2);
    platform::process::Process usage(BM_NETEXT_PROGRAM, {"--no-such-flag"});
    usage.launch();
    usage.waitUntilExit();
    EXPECT_EQ(usage.terminationStatus(), 2);
}

}  // namespace
