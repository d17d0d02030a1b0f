#pragma once

#include <exception>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

// The backend's JSON error body, {"Error": text}; its description is that text.
struct GoError : std::exception {
    GoError() = default;
    explicit GoError(std::string error) : Error(std::move(error)) {}

    std::string Error;

    const std::string& errorDescription() const { return Error; }
    const char* what() const noexcept override { return Error.c_str(); }

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("Error", &GoError::Error)};
    }
    // Throws model::DecodingError, also when "Error" is missing.
    static GoError decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const GoError& a, const GoError& b) { return a.Error == b.Error; }
};
