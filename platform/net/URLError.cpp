/*
 * Turns an error code into fixed English text once, at construction, and stores it beside the code
 * and the optional failing URL. The accessors and what() then read that stored state.
 */
#include "platform/net/URLError.h"

namespace platform::net {

namespace {

// There is no default label, so compilers that check enum switches can point out a new code
// without a text. Unknown, and any integer cast to Code without a matching case, reaches the last
// return.
const char* textFor(URLError::Code code) {
    switch (code) {
        case URLError::Code::cancelled:
            return "cancelled";
        case URLError::Code::badURL:
            return "bad URL";
        case URLError::Code::timedOut:
            return "The request timed out.";
        case URLError::Code::unsupportedURL:
            return "unsupported URL";
        case URLError::Code::cannotFindHost:
            return "A server with the specified hostname could not be found.";
        case URLError::Code::cannotConnectToHost:
            return "Could not connect to the server.";
        case URLError::Code::networkConnectionLost:
            return "The network connection was lost.";
        case URLError::Code::badServerResponse:
            return "The server returned a response that could not be read.";
        case URLError::Code::fileDoesNotExist:
            return "The file doesn\u2019t exist.";
        case URLError::Code::fileIsDirectory:
            return "The file is a directory.";
        case URLError::Code::noPermissionsToReadFile:
            return "You don\u2019t have permission to read the file.";
        case URLError::Code::cannotOpenFile:
            return "The file couldn\u2019t be opened.";
        case URLError::Code::unknown:
            break;
    }
    return "An unknown error occurred.";
}

}  // namespace

// Keeping the text as a member lets what() return a pointer without allocating; it stays valid
// while this object lives unchanged.
URLError::URLError(Code code, std::optional<foundation::URL> failingURL)
    : code_(code), failingURL_(std::move(failingURL)), description_(textFor(code)) {}

}  // namespace platform::net
