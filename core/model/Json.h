#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// The path from the document's root while decoding descends: a chain of steps that live on the
// decoder's stack (detail::PathScope in Coding.h), so following the descent is a few stores and
// allocates nothing. Names point at the records' field declarations or into the document being
// read; a DecodingError takes a copy of its own (the conversion below).
class CodingPath {
  public:
    struct Step {
        const Step* parent;
        std::string_view name;
        std::size_t index;
        bool isIndex;
    };

    // `step` must stay where it is until it is popped again.
    void push(Step& step) noexcept {
        step.parent = top_;
        top_ = &step;
    }
    void pop() noexcept { top_ = top_->parent; }

    operator platform::foundation::CodingPath() const {
        std::size_t depth = 0;
        for (const Step* step = top_; step; step = step->parent)
            ++depth;
        platform::foundation::CodingPath owned(depth);
        for (const Step* step = top_; step; step = step->parent) {
            auto& element = owned[--depth];
            if (step->isIndex) {
                element = step->index;
            } else {
                element = std::string(step->name);
            }
        }
        return owned;
    }

  private:
    const Step* top_ = nullptr;
};

// How one kind of value is read from and written to JSON. Defined in Coding.h for texts,
// Booleans, integers, lists, maps and records; enumerations and the few values that code
// themselves specialise it next to their own declaration.
template <class T, class Enable = void>
struct Coder;

}  // namespace model
