/*
 * Folds values one after another into a 64-bit state that starts from a per-process seed, and
 * scrambles it once more at the end. The result depends on the order of the calls, so equal
 * objects must feed their parts in the same order.
 */
#include "core/model/Hasher.h"

#include <random>

#include "platform/foundation/text/UnicodeText.h"

namespace model {

namespace {

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

std::uint64_t processSeed() {
    // Drawn once, on first use, and shared by every Hasher; with a seed for each, equal values
    // would hash differently.
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    return seed;
}

}  // namespace

Hasher::Hasher() : state_(processSeed()) {}

void Hasher::combine(std::uint64_t value) {
    state_ = mix(state_ ^ (value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2)));
}

void Hasher::combineBytes(const void* data, std::size_t size) {
    // FNV-1a over the bytes, then mixed in with the length so that "ab","c" and "a","bc" differ.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ULL;
    }
    // Fed even when the size is zero, so an empty text still changes the state.
    combine(static_cast<std::uint64_t>(size));
    combine(h);
}

void Hasher::combineText(std::string_view utf8) {
    const std::string canonical = platform::foundation::canonicalForm(utf8);
    combineBytes(canonical.data(), canonical.size());
}

std::size_t Hasher::finalize() const {
    return static_cast<std::size_t>(mix(state_));
}

}  // namespace model
