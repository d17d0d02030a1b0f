#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace platform::foundation {

// One step of the path from a document's root to a value: a member name or an array index.
using CodingPathElement = std::variant<std::string, std::size_t>;
using CodingPath = std::vector<CodingPathElement>;

// The JSON decoder's error, for every JSON document the programs read. Decoding stops at the
// first value that does not fit; the error names where it is and which of the four cases it is:
//   keyNotFound    a required member is not there (the path ends with the missing member)
//   valueNotFound  null where a value is required
//   typeMismatch   a value of the wrong JSON kind (text where a number is expected)
//   dataCorrupted  no valid JSON at all, or the right kind but not a value the field takes
//                  (an integer out of range, an enumeration value outside its list)
// what() is the error as the platform prints it (`keyNotFound(CodingKeys(stringValue: "ID",
// intValue: nil), Swift.DecodingError.Context(...))`), localizedDescription() its description.
// The reader's texts and those of missing, null and mismatched values never quote a string of
// the document: replies carry secrets.
class DecodingError : public std::runtime_error {
  public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    // `type` is the platform's name of the type that was expected ("String", "Int64",
    // "Dictionary<String, Any>", or a program's own "Module.Type"), printed for valueNotFound and
    // typeMismatch. `underlying` is
    // the JSON reader's own account of malformed data, when there is one.
    DecodingError(Kind kind, CodingPath path, std::string debugDescription, std::string type = {},
                  std::string underlying = {});

    Kind kind() const noexcept { return kind_; }
    const CodingPath& codingPath() const noexcept { return path_; }
    const std::string& debugDescription() const noexcept { return debugDescription_; }
    const std::string& underlying() const noexcept { return underlying_; }
    // The path as short text: `[3].Node.ID`; the root is the empty text.
    std::string pathText() const;
    // "The data couldn’t be read because it is missing." (keyNotFound, valueNotFound) or
    // "The data couldn’t be read because it isn’t in the correct format." (the others).
    std::string localizedDescription() const;

  private:
    Kind kind_;
    CodingPath path_;
    std::string debugDescription_;
    std::string underlying_;
};

std::string pathText(const CodingPath& path);

}  // namespace platform::foundation
