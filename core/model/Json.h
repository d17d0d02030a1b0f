#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/json/DecodingError.h"
#include "platform/foundation/json/JSONReader.h"

namespace model {

// The in-memory JSON value of the model, for encoding and for values held as read
// (AnyJSONValue). Objects keep their members in the order they were read or added, so that
// encoding hands members to the writer in the order the records declare.
using Json = nlohmann::ordered_json;

// What decoding reads: a value of a document parsed by the one strict reader.
using JSONValue = platform::foundation::JSONValue;

// The path from the document's root while decoding descends. Its names point at the records'
// field declarations or into the document being read, so following the descent allocates
// nothing; a DecodingError takes a copy of its own (the conversion below).
class CodingPath {
  public:
    CodingPath() { steps_.reserve(16); }

    void push(std::string_view name) { steps_.push_back({name, 0, false}); }
    void push(std::size_t index) { steps_.push_back({{}, index, true}); }
    void pop() { steps_.pop_back(); }

    operator platform::foundation::CodingPath() const {
        platform::foundation::CodingPath owned;
        owned.reserve(steps_.size());
        for (const Step& step : steps_) {
            if (step.isIndex) {
                owned.emplace_back(step.index);
            } else {
                owned.emplace_back(std::string(step.name));
            }
        }
        return owned;
    }

  private:
    struct Step {
        std::string_view name;
        std::size_t index;
        bool isIndex;
    };
    std::vector<Step> steps_;
};

// How one kind of value is read from and written to JSON. Defined in Coding.h for texts,
// Booleans, integers, lists, maps and records; enumerations and the few values that code
// themselves specialise it next to their own declaration.
template <class T, class Enable = void>
struct Coder;

}  // namespace model
