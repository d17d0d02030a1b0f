#pragma once

#include <cstdint>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

class LocalAPIRoutes;

// The LocalAPI's HTTP/1.1 side on 127.0.0.1, at a port the system picks. Upload bodies go to
// disk in chunks of 1 MiB as they arrive, without a size limit. The Beast code stays inside
// this class's one source file.
class LocalAPIServer {
  public:
    LocalAPIServer(boost::asio::any_io_executor executor,
                   std::shared_ptr<const LocalAPIRoutes> routes);
    ~LocalAPIServer();
    LocalAPIServer(const LocalAPIServer&) = delete;
    LocalAPIServer& operator=(const LocalAPIServer&) = delete;

    // Binds and starts accepting. Throws boost::system::system_error.
    void start();
    // 0 before start().
    std::uint16_t port() const;

    // Defined in the source file only.
    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};
