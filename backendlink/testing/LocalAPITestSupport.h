#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include "backendlink/CredentialFetcher.h"
#include "backendlink/LocalAPICredentials.h"
#include "core/logging/BMLog.h"
#include "platform/concurrency/Runtime.h"
#include "tests/support/Coroutines.h"

namespace backendlinktest {

using bmtest::drainMain;
using bmtest::runWithMain;

// Credentials given up front, as a network extension would hand them over.
class FixedCredentials final : public CredentialFetcher {
  public:
    explicit FixedCredentials(LocalAPICredentials credentials)
        : credentials_(std::move(credentials)) {}
    boost::asio::awaitable<LocalAPICredentials> getCredentials() const override {
        co_return credentials_;
    }

  private:
    LocalAPICredentials credentials_;
};

// Hands out the credentials of several servers in turn, one per request, so that the uploads
// of one send reach differently faulted servers.
class RoundRobinCredentials final : public CredentialFetcher {
  public:
    explicit RoundRobinCredentials(std::vector<LocalAPICredentials> all) : all_(std::move(all)) {}
    boost::asio::awaitable<LocalAPICredentials> getCredentials() const override {
        co_return all_[next_.fetch_add(1) % all_.size()];
    }

  private:
    std::vector<LocalAPICredentials> all_;
    mutable std::atomic<std::size_t> next_{0};
};

// Collects every line the process-wide sink hands its external function, verbose ones included,
// until stop() or the end of its scope, when the sink's earlier props come back.
class VerboseLogLines {
  public:
    VerboseLogLines() : before_(BMLog::shared().props()) {
        LogSinkProps props = before_;
        props.showVerboseMessages = true;
        props.externalLogFn = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
        BMLog::shared().setProps(props);
    }
    ~VerboseLogLines() { stop(); }
    VerboseLogLines(const VerboseLogLines&) = delete;
    VerboseLogLines& operator=(const VerboseLogLines&) = delete;

    void stop() {
        if (stopped_) return;
        stopped_ = true;
        BMLog::shared().setProps(before_);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    LogSinkProps before_;
    bool stopped_ = false;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace backendlinktest
