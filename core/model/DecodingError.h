#pragma once

#include <stdexcept>
#include <string>

#include "core/model/Json.h"

namespace model {

// A document that does not fit the model. Decoding stops at the first such value; the error
// names where it is (member names and array indexes from the root) and what is wrong with it.
class DecodingError : public std::runtime_error {
  public:
    enum class Kind {
        memberMissing,       // a required member is not there
        nullValue,           // null where a value is required
        wrongKind,           // e.g. text where a number is expected
        valueNotAcceptable,  // right kind, but not a value the field takes (also malformed JSON)
    };

    DecodingError(Kind kind, CodingPath path, std::string detail);

    Kind kind() const noexcept { return kind_; }
    const CodingPath& path() const noexcept { return path_; }
    const std::string& detail() const noexcept { return detail_; }
    // The path as text: `[3].Node.ID`; the root is the empty text.
    std::string pathText() const;

    static std::string kindName(Kind kind);

  private:
    Kind kind_;
    CodingPath path_;
    std::string detail_;
};

std::string pathText(const CodingPath& path);

}  // namespace model
