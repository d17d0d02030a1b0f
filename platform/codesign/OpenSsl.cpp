/*
 * Wraps OpenSSL's memory input and its per-thread error queue, so that failures come back as
 * exceptions or readable text.
 */
#include "platform/codesign/OpenSsl.h"

#include <openssl/err.h>

#include <limits>
#include <stdexcept>

namespace platform::codesign::openssl {

BioPtr memoryReader(std::string_view bytes) {
    // BIO_new_mem_buf takes an int length and treats a negative one as a request for strlen, so a
    // larger size must not reach the cast.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("input too large for a memory BIO");
    }
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio) throw std::bad_alloc();
    return bio;
}

std::string takeErrors() {
    std::string text;
    // Each call removes the oldest entry; zero means the queue is empty.
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text;
}

std::string describeFailure(std::string_view what) {
    std::string text(what);
    const std::string errors = takeErrors();
    if (!errors.empty()) text += " (" + errors + ")";
    return text;
}

}  // namespace platform::codesign::openssl
