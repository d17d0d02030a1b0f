#pragma once

#include <string>

namespace platform::extensionkit {

// Rich text as shares carry it. Only the characters travel for now: nothing that receives a
// share reads the attributes.
struct AttributedText {
    std::string string;

    friend bool operator==(const AttributedText&, const AttributedText&) = default;
};

}  // namespace platform::extensionkit
