#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/model/Json.h"
#include "core/model/UUID.h"

namespace drive {

// One share of the drive-sharing feature. Every share gets a fresh random `uuid` when it is
// built, by construction or by decoding, so two decodings of the same object are two different
// shares. Only "name", "path" and "bookmarkData" are read and written.
class Share {
  public:
    Share(std::string name, std::string path, std::string bookmarkData, bool accessDenied = false);

    std::string name;
    bool accessDenied = false;

    const std::string& path() const { return path_; }
    const std::string& bookmarkData() const { return bookmarkData_; }
    const model::UUID& uuid() const { return uuid_; }
    const model::UUID& id() const { return uuid_; }

    static Share decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    // All five fields, `uuid` included.
    friend bool operator==(const Share& a, const Share& b);

  private:
    std::string path_;
    std::string bookmarkData_;
    model::UUID uuid_;
};

}  // namespace drive

template <>
struct std::hash<drive::Share> {
    std::size_t operator()(const drive::Share& share) const;
};
