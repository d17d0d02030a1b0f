#pragma once

#include "platform/foundation/bundle/Bundle.h"

namespace BMDesign {

// The package's members on the platform's Bundle.
struct Bundle {
    // The bundle that holds the package's code: the program's own bundle when the package is
    // linked into it, a shared object's when it is loaded as one. Found once.
    static const platform::foundation::Bundle& dcs();

    Bundle() = delete;
};

}  // namespace BMDesign
