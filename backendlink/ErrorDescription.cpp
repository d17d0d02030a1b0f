/*
 * Turns errors and raw text into log-friendly strings. One function recovers an error's concrete
 * type by rethrowing it, and the other escapes text byte by byte.
 */
#include "backendlink/ErrorDescription.h"

#include <cstdio>

#include "backendlink/CacheError.h"
#include "backendlink/LocalAPIError.h"
#include "backendlink/XPCBridgeError.h"
#include "platform/net/URLError.h"

std::string describeError(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!error) return "nil";
    try {
        // The handlers are tried in order, so the specific types must precede std::exception;
        // otherwise a CacheError would print its long message instead of its case name.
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

std::string debugQuoted(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass the
    // control-character test below; they are copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buffer[16];
                    std::snprintf(buffer, sizeof buffer, "\\u{%X}", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}
