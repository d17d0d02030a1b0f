#pragma once

#include <string>

#include "platform/foundation/url/URL.h"

namespace platform::ui {

// Opens links the way the desktop does: GIO's default handler for the URL's scheme, which also
// goes through the desktop portal inside a sandbox. With BM_OPEN_URL_PROGRAM set, that program
// is run with the URL as its one argument instead (tests record the links so).
class NSWorkspace {
  public:
    static NSWorkspace& shared();

    // Whether a handler took the URL; a URL nothing handles opens nothing and says false.
    bool openURL(const platform::foundation::URL& url);

    // The environment variable that names the program to run instead of the desktop's handler.
    static constexpr const char* programVariable = "BM_OPEN_URL_PROGRAM";
};

}  // namespace platform::ui
