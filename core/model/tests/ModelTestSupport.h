#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/model/Coding.h"

namespace model::testing {

inline Json parse(std::string_view text) {
    return JSONParser::parse(text);
}

// Decodes `text` as T and checks that it fails with `kind` at `path` (as DecodingError::pathText
// writes it).
template <class T>
::testing::AssertionResult failsWith(std::string_view text, DecodingError::Kind kind,
                                     const std::string& path) {
    try {
        (void)decodeDocument<T>(text);
    } catch (const DecodingError& error) {
        if (error.kind() == kind && error.pathText() == path) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "failed differently: " << error.what();
    }
    return ::testing::AssertionFailure() << "decoded " << text;
}

// Encodes, decodes the text again and encodes once more: both encodings must agree.
template <class T>
Json roundTrip(const T& value, T* decodedOut = nullptr) {
    const std::string text = encodeDocument(value);
    T decoded = decodeDocument<T>(text);
    if (decodedOut != nullptr) *decodedOut = decoded;
    EXPECT_EQ(encode(decoded), encode(value)) << text;
    return encode(decoded);
}

}  // namespace model::testing
