#include "backendlink/ErrorDescription.h"

#include "backendlink/CacheError.h"
#include "backendlink/LocalAPIError.h"
#include "backendlink/XPCBridgeError.h"
#include "platform/net/URLError.h"

std::string describeError(const std::exception_ptr& error) {
    if (!error) return "nil";
    try {
        std::rethrow_exception(error);
    } catch (const LocalAPIError& e) {
        return e.description();
    } catch (const CacheError& e) {
        return e.description();
    } catch (const XPCBridgeError& e) {
        return e.description();
    } catch (const platform::net::URLError& e) {
        return std::string("Error Domain=") + e.domain() +
               " Code=" + std::to_string(e.errorCode()) + " \"" + e.localizedDescription() + "\"";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}
