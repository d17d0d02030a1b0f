/*
 * Makes the random password for the LocalAPI and checks an Authorization value against it. One
 * function turns kernel random bytes into hexadecimal text; the other undoes the base64, splits
 * off the fixed user name and compares digests of the two passwords. Nothing is kept here, so the
 * caller holds the token and passes it in for each check.
 */
#include "standins/netext/LocalAPIToken.h"

#include "platform/foundation/url/Base64.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

// Folds ASCII letters only, so the result does not depend on the locale: "Basic" and "BASIC" both
// match "basic".
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::array<unsigned char, SHA256_DIGEST_LENGTH> digest(std::string_view text) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> d{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d.data());
    return d;
}

}  // namespace

std::string makeLocalAPIToken() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked for, so each pass requests the remainder:
        // after 20 bytes the next call asks for 12 at offset 20. A call interrupted by a signal is
        // repeated.
        ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first, so 0xa7 becomes "a7" and the 32 bytes give 64 characters.
        token += hex[b >> 4];
        token += hex[b & 0xf];
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return token;
}

bool authorizationMatches(std::string_view authorization, std::string_view token) {
    const auto space = authorization.find(' ');
    if (space == std::string_view::npos || !iequals(authorization.substr(0, space), "basic")) {
        return false;
    }
    std::string_view encoded = authorization.substr(space + 1);
    while (!encoded.empty() && encoded.front() == ' ')
        encoded.remove_prefix(1);
    while (!encoded.empty() && encoded.back() == ' ')
        encoded.remove_suffix(1);
    auto bytes = platform::foundation::base64Decoded(encoded);
    if (!bytes) return false;
    std::string decoded(bytes->begin(), bytes->end());
    OPENSSL_cleanse(bytes->data(), bytes->size());
    constexpr std::string_view user = "self:";
    // Text shorter than the prefix compares unequal and does not throw. The colon is part of the
    // prefix, so "selfish:x" fails.
    const bool userMatches = decoded.compare(0, user.size(), user) == 0;
    // A view into decoded, so it must be digested before decoded is wiped below. With a wrong user
    // the comparison still runs, on an empty password, and userMatches decides the result.
    std::string_view password =
        userMatches ? std::string_view(decoded).substr(user.size()) : std::string_view();
    // Digests of equal length, so neither the contents nor the length of the token leak through
    // the comparison's timing.
    const auto given = digest(password);
    const auto expected = digest(token);
    const bool passwordMatches = CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
    OPENSSL_cleanse(decoded.data(), decoded.size());
    return userMatches && passwordMatches;
}
