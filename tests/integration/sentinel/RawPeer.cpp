// A signed peer that speaks nonsense to a service: it connects, sends the bytes its mode names
// and reports whether the service closed the connection.
//   RawPeer SOCKET random|huge-length|truncated|not-a-message|zero-length
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytesFor(const std::string& mode) {
    std::vector<unsigned char> out;
    if (mode == "random") {
        std::mt19937 rng(42);
        for (int i = 0; i < 4096; ++i)
            out.push_back(static_cast<unsigned char>(rng()));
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
        const auto n = static_cast<std::uint32_t>(xml.size());
        out = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
               static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        out.insert(out.end(), xml.begin(), xml.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::vector<unsigned char> bytes = bytesFor(argv[2]);
    if (bytes.empty()) return 2;

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, argv[1], sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect");
        return 3;
    }
    // The service may close before everything is written; that is an answer too.
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // A truncated frame only shows as one when the stream ends inside it.
    if (std::strcmp(argv[2], "truncated") == 0) ::shutdown(fd, SHUT_WR);
    pollfd p{fd, POLLIN, 0};
    for (int waited = 0; waited < 20000; waited += 100) {
        if (::poll(&p, 1, 100) > 0) {
            char buf[64];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                std::printf("closed\n");
                return 0;
            }
        }
    }
    std::printf("still open\n");
    return 1;
}
