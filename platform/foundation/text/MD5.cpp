/*
 * Computes an MD5 digest with OpenSSL's EVP interface and returns it as lower-case hexadecimal
 * text. The string overload passes its bytes on unchanged to the span overload, which does the
 * work.
 */
#include "platform/foundation/text/MD5.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace platform::foundation {

std::string md5Hex(std::span<const std::uint8_t> bytes) {
    // Digests run on pool threads that live until exit; what OpenSSL keeps per thread is let go
    // after each one instead of staying behind.
    struct ThreadStateRelease {
        // Declared before ctx, this is destroyed after it, so the context is freed before the
        // thread's state goes; that holds when an exception leaves the function too.
        ~ThreadStateRelease() { OPENSSL_thread_stop(); }
    } release;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                      &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // The steps run in this order and stop at the first that fails.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &digestLength) != 1) {
        throw std::runtime_error("OpenSSL could not compute an MD5 digest");
    }
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digestLength * 2);
    for (unsigned int i = 0; i < digestLength; ++i) {
        // The high half comes first: 0xa5 gives "a5", and 0x0f keeps its zero as "0f", so 16 bytes
        // make 32 digits.
        hex.push_back(hexDigits[digest[i] >> 4]);
        hex.push_back(hexDigits[digest[i] & 0x0f]);
    }
    return hex;
}

std::string md5Hex(std::string_view bytes) {
    return md5Hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                bytes.size()));
}

}  // namespace platform::foundation
