/*
 * Composes the message once, at construction, so that what() can hand out a pointer without
 * building a string.
 */
#include "backendlink/CacheError.h"

// The number is the enumerator's position, so notFound prints as error 0.
CacheError::CacheError(Case c)
    : case_(c),
      what_("The operation couldn\u2019t be completed. (SkiffZoderOrivuvura.CacheError error " +
            std::to_string(static_cast<int>(c)) + ".)") {}

std::string CacheError::description() const {
    switch (case_) {
        case Case::notFound:
            return "notFound";
        case Case::deserializationFailed:
            return "deserializationFailed";
        case Case::serializationFailed:
            return "serializationFailed";
    }
    return "";
}
