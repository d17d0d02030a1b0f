// A signed peer of the daemon that does what the GUI app never would. Each mode prints one line
// saying what happened; the tests read it.
//   RawPeer SOCKET random|huge-length|truncated|not-a-message|zero-length
//                        after the greeting, sends those bytes; "closed" when the daemon hangs up
//   RawPeer SOCKET early                  sends a call before the greeting
//   RawPeer SOCKET unfinished             after the greeting, announces 1 MiB and sends 10 bytes
//   RawPeer SOCKET set ENABLED PATH USER  configures the daemon, prints "configured", stays
//   RawPeer SOCKET many N                 opens N connections one after the other, prints
//                                         "greeted G closed C" and keeps them until killed
//   RawPeer SOCKET hold                   connects, prints "greeted FD" and stays
//   RawPeer SOCKET exec PROGRAM ARG...    after the greeting, executes PROGRAM, which inherits
//                                         the socket as BM_FORGED_FD
//   RawPeer wait-fd                       (executed by the forger) waits until BM_FORGED_FD
//                                         is closed by the daemon
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PeerFrames.h"

using namespace peerframes;

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void stay() {
    for (;;)
        ::pause();
}

Bytes bytesFor(const std::string& mode) {
    Bytes out;
    if (mode == "random") {
        std::mt19937 rng(42);
        for (int i = 0; i < 4096; ++i)
            out.push_back(static_cast<unsigned char>(rng()));
        out[0] = 0xff;  // a length above the limit, decided at once
    } else if (mode == "huge-length") {
        out = {0x7f, 0xff, 0xff, 0xff, 'b', 'p', 'l', 'i', 's', 't'};
    } else if (mode == "truncated") {
        out = {0x00, 0x00, 0x01, 0x00, 'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    } else if (mode == "zero-length") {
        out = {0x00, 0x00, 0x00, 0x00};
    } else if (mode == "not-a-message") {
        // A well-formed frame whose payload is XML, not a binary property list with a message.
        const std::string xml =
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>type</key>"
            "<string>invoke</string></dict></plist>";
        out = header(static_cast<std::uint32_t>(xml.size()));
        out.insert(out.end(), xml.begin(), xml.end());
    }
    return out;
}

int greetedOrSay(int fd) {
    if (fd < 0) {
        say("cannot connect");
        return 3;
    }
    const auto first = readMessageType(fd);
    if (first != "greeting") {
        say("not greeted");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "wait-fd") == 0) {
        const char* fd = std::getenv("BM_FORGED_FD");
        if (!fd) return 2;
        say(closedByService(std::atoi(fd)) ? "closed" : "still open");
        return 0;
    }
    if (argc < 3) return 2;
    const std::string socketPath = argv[1];
    const std::string mode = argv[2];

    if (mode == "early") {
        const int fd = connectTo(socketPath);
        if (fd < 0) return 3;
        sendAll(fd, setAutoRestartFrame(true, "/nonexistent/Brindlemesh.app", "root"));
        const auto first = readMessageType(fd);
        say(first ? "answered " + *first : "closed");
        return 0;
    }
    if (mode == "many" && argc == 4) {
        const int n = std::atoi(argv[3]);
        int greeted = 0;
        int closed = 0;
        std::vector<int> fds;
        for (int i = 0; i < n; ++i) {
            const int fd = connectTo(socketPath);
            if (fd < 0) {
                ++closed;
                continue;
            }
            fds.push_back(fd);
            if (readMessageType(fd, 10000) == "greeting")
                ++greeted;
            else
                ++closed;
        }
        say("greeted " + std::to_string(greeted) + " closed " + std::to_string(closed));
        stay();
    }

    const int fd = connectTo(socketPath);
    if (const int failed = greetedOrSay(fd)) return failed;

    if (mode == "hold") {
        say("greeted " + std::to_string(fd));
        stay();
    }
    if (mode == "set" && argc == 6) {
        sendAll(fd, setAutoRestartFrame(std::strcmp(argv[3], "true") == 0, argv[4], argv[5]));
        const auto answer = readMessageType(fd);
        say(answer == "reply" ? "configured" : "closed");
        stay();
    }
    if (mode == "unfinished") {
        Bytes partial = header(1u << 20);
        partial.insert(partial.end(), {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0, 0});
        sendAll(fd, partial);
        const auto started = std::chrono::steady_clock::now();
        const bool closed = closedByService(fd, 60000);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
        say(closed ? "closed after " + std::to_string(ms) + " ms" : "still open");
        return 0;
    }
    if (mode == "exec" && argc >= 4) {
        ::fcntl(fd, F_SETFD, 0);
        ::setenv("BM_FORGED_FD", std::to_string(fd).c_str(), 1);
        ::execv(argv[3], argv + 3);
        say(std::string("exec failed: ") + std::strerror(errno));
        return 1;
    }
    const Bytes bytes = bytesFor(mode);
    if (bytes.empty()) return 2;
    // The service may close before everything is written; that is an answer too.
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // A truncated frame only shows as one when the stream ends inside it.
    if (mode == "truncated") ::shutdown(fd, SHUT_WR);
    if (closedByService(fd)) {
        say("closed");
        return 0;
    }
    say("still open");
    return 1;
}
