#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/url/URL.h"

namespace platform::net {

// HTTP field names compare without regard to ASCII case.
bool headerNamesEqual(std::string_view a, std::string_view b);

// The status line and header of a server's answer. Field names are kept as the server spelt
// them.
class HTTPURLResponse {
  public:
    HTTPURLResponse(foundation::URL url, int statusCode,
                    std::vector<std::pair<std::string, std::string>> headerFields);

    const foundation::URL& url() const { return url_; }
    int statusCode() const { return statusCode_; }
    // Every field in the order received.
    const std::vector<std::pair<std::string, std::string>>& headerFields() const { return fields_; }
    // The header dictionary: keyed by the names as received (so a lookup by name is exact);
    // repeated fields are joined with ", ".
    std::map<std::string, std::string> allHeaderFields() const;
    // Case-insensitive lookup.
    std::optional<std::string> value(std::string_view field) const;
    // Content-Length, or -1 when the server sent none.
    std::int64_t expectedContentLength() const;

  private:
    foundation::URL url_;
    int statusCode_;
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace platform::net
