#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "platform/extensionkit/LoadedItem.h"
#include "platform/extensionkit/NSItemProvider.h"

namespace platform::extensionkit {

// Awaits NSItemProvider::loadItem: returns the item on the caller's own executor, or throws
// what the load failed with (ItemProviderError, or the load handler's exception).
boost::asio::awaitable<LoadedItem> loadItem(std::shared_ptr<const NSItemProvider> provider,
                                            std::string typeIdentifier);

}  // namespace platform::extensionkit
