/*
 * Stores the code beside the message that std::runtime_error keeps for what().
 */
#include "platform/extensionkit/ItemProviderError.h"

namespace platform::extensionkit {

ItemProviderError::ItemProviderError(Code code, std::string message)
    : std::runtime_error(std::move(message)), code_(code) {}

}  // namespace platform::extensionkit
