#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/url/URL.h"

namespace platform::net {

// How a request may use cached responses. There is no response cache here, so every policy
// loads from the server; the value is carried for callers that set or compare it.
enum class CachePolicy {
    useProtocolCachePolicy,
    reloadIgnoringLocalCacheData,
    returnCacheDataElseLoad,
    returnCacheDataDontLoad,
};

// One HTTP request: URL, method, header fields in the order they were set, and the time-out,
// which is the longest idle time between bytes (connecting, sending or receiving), not a limit
// on the whole exchange.
class URLRequest {
  public:
    explicit URLRequest(foundation::URL url,
                        CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy,
                        double timeoutInterval = 60.0)
        : url(std::move(url)), cachePolicy(cachePolicy), timeoutInterval(timeoutInterval) {}

    foundation::URL url;
    std::string httpMethod = "GET";
    CachePolicy cachePolicy;
    double timeoutInterval;  // seconds
    // Sent as the body of a data task; upload tasks take their body from a file instead.
    std::optional<std::vector<std::uint8_t>> httpBody;

    // Field names match case-insensitively; a field set again keeps its first spelling and
    // place. No value removes the field.
    void setValue(const std::optional<std::string>& value, std::string_view field);
    // Appends to an existing field with ", ".
    void addValue(const std::string& value, std::string_view field);
    std::optional<std::string> value(std::string_view field) const;
    const std::vector<std::pair<std::string, std::string>>& allHTTPHeaderFields() const {
        return headers_;
    }

  private:
    std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace platform::net
