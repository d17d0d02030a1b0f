#pragma once

#include <memory>

#include "platform/process/Process.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace netexttest {

// Generous: CI runs every test binary at once, under sanitizers.
inline constexpr auto kWait = std::chrono::seconds(30);

// A fresh directory for this test binary's XPC sockets, set as BM_XPC_USER_DIR before the first
// connection (the same for the binary's whole run).
const std::filesystem::path& testXpcDir();

// A running bm-netext, started with the given arguments under testXpcDir(), its standard error
// going to a file. The constructor returns once it printed what it prints on start.
class NetextProcess {
  public:
    explicit NetextProcess(std::vector<std::string> arguments);
    // Stops it with SIGTERM (unless already gone) and waits.
    ~NetextProcess();
    NetextProcess(const NetextProcess&) = delete;
    NetextProcess& operator=(const NetextProcess&) = delete;

    std::uint16_t port() const { return port_; }
    const std::string& serviceName() const { return service_; }
    // As it printed them: its XPC socket and its inbox.
    const std::filesystem::path& socketPath() const { return socketPath_; }
    const std::filesystem::path& inbox() const { return inbox_; }
    pid_t pid() const { return process_->processIdentifier(); }
    // Sends the signal and waits for the process to end.
    void kill(int signal);
    // Everything it wrote to standard error so far.
    std::string standardError() const;

  private:
    std::unique_ptr<platform::process::Process> process_;
    std::uint16_t port_ = 0;
    std::string service_;
    std::filesystem::path socketPath_;
    std::filesystem::path inbox_;
    std::filesystem::path stderrFile_;
};

// One exchange with an HTTP/1.1 server on 127.0.0.1, on a connection of its own
// ("Connection: close").
struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Case-insensitive; empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

HttpResponse httpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         const std::string& body = {});

// "Basic " + Base64("self:" + token).
std::string basicAuthorization(const std::string& user, const std::string& password);

}  // namespace netexttest

namespace netexttest {

// The data of a localAPICredentials: reply from the per-user service, as text; empty when no
// reply came within `timeout`.
std::string credentialsReply(const std::string& serviceName,
                             std::chrono::milliseconds timeout = kWait);

}  // namespace netexttest
