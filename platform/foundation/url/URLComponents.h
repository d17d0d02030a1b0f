#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/url/URL.h"

namespace platform::foundation {

struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;

    friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

// A URL built from its parts. The plain setters percent-encode what the part does not allow
// (UTF-8, upper-case hex) and the plain getters decode; the percentEncoded... forms are stored
// as they are given.
class URLComponents {
  public:
    URLComponents() = default;
    // Nothing when the text is no URI reference.
    static std::optional<URLComponents> fromString(std::string_view text);
    explicit URLComponents(const URL& url);

    std::optional<std::string> scheme;

    std::optional<std::string> user() const;
    void setUser(const std::optional<std::string>& user);
    std::optional<std::string> password() const;
    void setPassword(const std::optional<std::string>& password);

    std::optional<std::string> host() const;
    void setHost(const std::optional<std::string>& host);
    const std::optional<std::string>& percentEncodedHost() const { return host_; }

    std::optional<std::int64_t> port() const { return port_; }
    // A negative port is a programming error: std::invalid_argument.
    void setPort(std::optional<std::int64_t> port);

    std::string path() const;
    // Encodes everything outside pchar and "/"; in a path without a leading "/" the first
    // segment also encodes ":".
    void setPath(std::string_view path);
    const std::string& percentEncodedPath() const { return path_; }
    void setPercentEncodedPath(std::string path) { path_ = std::move(path); }

    std::optional<std::string> query() const;
    void setQuery(const std::optional<std::string>& query);
    const std::optional<std::string>& percentEncodedQuery() const { return query_; }
    // Names and values decoded; an empty list still gives a (empty) query.
    std::optional<std::vector<URLQueryItem>> queryItems() const;
    void setQueryItems(const std::optional<std::vector<URLQueryItem>>& items);

    std::optional<std::string> fragment() const;
    void setFragment(const std::optional<std::string>& fragment);

    // Nothing when the parts make no URL: an authority with a path that does not start with
    // "/", no authority with a path that starts with "//", or an invalid host.
    std::optional<std::string> string() const;
    std::optional<URL> url() const;
    // The URL's text, or the parts one by one when they make no URL.
    std::string description() const;

  private:
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<std::string> host_;
    std::optional<std::int64_t> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace platform::foundation
