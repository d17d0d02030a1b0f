/*
 * Maps the error's case to a string literal, so what() allocates nothing and its pointer stays
 * valid.
 */
#include "share/files/FileLoadError.h"

std::string FileLoadError::description() const {
    return what();
}

const char* FileLoadError::what() const noexcept {
    switch (case_) {
        case Case::invalidFileCount:
            return "invalidFileCount";
        case Case::noExtensionContext:
            return "noExtensionContext";
    }
    return "unknown";
}
