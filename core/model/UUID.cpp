/*
 * Draws 128 random bits from one generator shared by the process, then overwrites the version and
 * variant bits. The text form is built from the bytes at each call.
 */
#include "core/model/UUID.h"

#include <mutex>
#include <random>

namespace model {

UUID::UUID() {
    // One generator per process seeded from the system's entropy; UUIDs need to be unique,
    // not secret.
    static std::mutex mutex;
    static std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    {
        // Both halves are drawn under one lock: drawing changes the engine's state, so two threads
        // must not do it at once.
        std::lock_guard lock(mutex);
        high = generator();
        low = generator();
    }
    for (int i = 0; i < 8; ++i) {
        bytes_[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
        bytes_[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    }
    // Byte 6 gets 4 as its high digit: 0xAB becomes 0x4B.
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become 10: 0xFF becomes 0xBF.
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 0x0F];
    }
    return out;
}

}  // namespace model
