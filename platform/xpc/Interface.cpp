/*
 * Holds the validated method list of a protocol and finds methods by selector. The constructor
 * rejects lists that would make a lookup ambiguous.
 */
#include "platform/xpc/Interface.h"

#include <stdexcept>

namespace platform::xpc {

Interface::Interface(std::string protocolName, std::vector<Method> methods)
    : protocolName_(std::move(protocolName)), methods_(std::move(methods)) {
    // Tests the member, since the parameter has been moved from by now.
    if (protocolName_.empty()) throw std::invalid_argument("interface without a protocol name");
    for (std::size_t i = 0; i < methods_.size(); ++i) {
        if (methods_[i].selector.empty()) {
            throw std::invalid_argument("interface " + protocolName_ + " has an empty selector");
        }
        // Compares with the earlier entries only, which finds each pair once: for selectors a, b,
        // a the throw comes at i = 2, j = 0.
        for (std::size_t j = 0; j < i; ++j) {
            if (methods_[j].selector == methods_[i].selector) {
                throw std::invalid_argument("interface " + protocolName_ + " lists " +
                                            methods_[i].selector + " twice");
            }
        }
    }
}

// The pointer refers into this interface's own list, so it must not outlive the interface.
const Method* Interface::method(std::string_view selector) const {
    for (const Method& m : methods_) {
        if (m.selector == selector) return &m;
    }
    return nullptr;
}

}  // namespace platform::xpc
