#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace model {

// A random (version 4) UUID, as the platform's UUID() makes one.
class UUID {
  public:
    // A new random UUID.
    UUID();
    explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    // Upper-case hexadecimal in the 8-4-4-4-12 form.
    std::string uuidString() const;

    friend bool operator==(const UUID&, const UUID&) = default;

  private:
    std::array<std::uint8_t, 16> bytes_;
};

}  // namespace model
