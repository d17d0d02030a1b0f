// Started by the resource-bundle tests: "locate" finds the design resources and prints where
// they are; "idle" uses the package without touching a colour.
#include <cstdio>
#include <cstring>

#include "BMDesign/BundleDcs.h"
#include "BMDesign/PlatformChoice.h"
#include "BMDesign/ResourceBundle.h"
#include "BMDesign/Spacing.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "idle") == 0) {
        std::printf("%g %d %s\n", Spacing::xl, valueForMac(1, 2),
                    BMDesign::Bundle::dcs().bundlePath().c_str());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "locate") == 0) {
        std::printf("%s\n", BMDesign::resourceBundle().bundlePath().c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: bmdesign_probe locate|idle\n");
    return 2;
}
