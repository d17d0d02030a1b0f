#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace model {

// The in-memory JSON value of the model. Objects keep their members in the order they were
// read or added, so that encoding hands members to the writer in the order the records declare.
using Json = nlohmann::ordered_json;

// One step of the path from a document's root to a value: a member name or an array index.
using PathElement = std::variant<std::string, std::size_t>;
using CodingPath = std::vector<PathElement>;

// How one kind of value is read from and written to JSON. Defined in Coding.h for texts,
// Booleans, integers, lists, maps and records; enumerations and the few values that code
// themselves specialise it next to their own declaration.
template <class T, class Enable = void>
struct Coder;

}  // namespace model
