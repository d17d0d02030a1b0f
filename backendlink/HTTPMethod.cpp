/*
 * Gives each request method the upper-case token that makeRequest puts on the request; a value
 * outside the enumerators gives empty text.
 */
#include "backendlink/HTTPMethod.h"

std::string_view rawValue(HTTPMethod method) {
    switch (method) {
        case HTTPMethod::get:
            return "GET";
        case HTTPMethod::post:
            return "POST";
        case HTTPMethod::patch:
            return "PATCH";
        case HTTPMethod::put:
            return "PUT";
        case HTTPMethod::delete_:
            return "DELETE";
    }
    return "";
}
