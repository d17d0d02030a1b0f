// Started by the resource-bundle tests: "locate" reads a colour and prints the resource bundle
// it came from; "idle" uses the package without touching a colour.
#include <cstdio>
#include <cstring>

#include "BMDesign/BundleDcs.h"
#include "BMDesign/Color.h"
#include "BMDesign/PlatformChoice.h"
#include "BMDesign/Spacing.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "idle") == 0) {
        std::printf("%g %d %s\n", Spacing::xl, valueForMac(1, 2),
                    BMDesign::Bundle::dcs().bundlePath().c_str());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "locate") == 0) {
        const auto& color = BMDesign::Color::blue500();
        std::printf("%s\n", color.asset() ? color.asset()->bundle.c_str() : "not an asset");
        return 0;
    }
    std::fprintf(stderr, "usage: bmdesign_probe locate|idle\n");
    return 2;
}
