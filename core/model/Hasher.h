#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace model {

// Feeds values into one hash value, in order. Texts are fed in their canonical form, so texts
// that compare equal hash equally. The seed is chosen afresh in every process: hash values are
// never stored or sent.
class Hasher {
  public:
    Hasher();

    void combine(std::uint64_t value);
    void combine(std::int64_t value) { combine(static_cast<std::uint64_t>(value)); }
    void combine(bool value) { combine(static_cast<std::uint64_t>(value ? 1 : 0)); }
    void combineText(std::string_view utf8);
    void combineBytes(const void* data, std::size_t size);

    std::size_t finalize() const;

  private:
    std::uint64_t state_;
};

}  // namespace model
