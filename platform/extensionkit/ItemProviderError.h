#pragma once

#include <stdexcept>
#include <string>

namespace platform::extensionkit {

// Why a provider could not deliver an item, with the codes of the platform's item-provider
// error domain.
class ItemProviderError : public std::runtime_error {
  public:
    enum class Code : int {
        unknown = -1,
        itemUnavailable = -1000,
        unexpectedValueClass = -1100,
        unavailableCoercion = -1200,
    };

    ItemProviderError(Code code, std::string message);

    Code code() const noexcept { return code_; }
    static constexpr const char* domain = "NSItemProviderErrorDomain";

  private:
    Code code_;
};

}  // namespace platform::extensionkit
