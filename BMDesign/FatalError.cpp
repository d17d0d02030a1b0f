/*
 * Prints the message, flushes and aborts.
 */
#include "BMDesign/FatalError.h"

#include <cstdio>
#include <cstdlib>

namespace BMDesign {

void fatalError(std::string_view message) {
    // The explicit length is needed because a string_view may lack a terminating null.
    std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace BMDesign
