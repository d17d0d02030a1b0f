#include "BMDesign/BundleDcs.h"

namespace BMDesign {

namespace {

// The package's own locator: any code of the package would do, as a class does for
// Bundle(for:).
void locator() {}

}  // namespace

const platform::foundation::Bundle& Bundle::dcs() {
    static const platform::foundation::Bundle bundle =
        platform::foundation::Bundle::forAddress(reinterpret_cast<const void*>(&locator));
    return bundle;
}

}  // namespace BMDesign
