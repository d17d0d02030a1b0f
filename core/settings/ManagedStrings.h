#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The managed dictionary's entry for key when it is an array of strings only.
std::optional<std::vector<std::string>> managedStringArray(std::string_view key);
