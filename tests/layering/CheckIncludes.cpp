// bm-check-includes [ROOT]: fails when a source includes what DESIGN.md's layout forbids,
// printing each offending line with the rule it breaks.
#include <cstdio>
#include <filesystem>

#include "tests/layering/IncludeRules.h"

// Exits with 0 when the layering holds, 1 when an include breaks it, and 2 when the check could
// not be made.
int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: bm-check-includes [SOURCE ROOT]\n");
        return 2;
    }
    const std::filesystem::path root = argc == 2 ? argv[1] : ".";
    std::size_t checked = 0;
    const auto violations = layering::checkTree(root, &checked);
    // A wrong root yields no files and so no violations, which would otherwise look like success.
    if (checked == 0) {
        std::fprintf(stderr, "bm-check-includes: no sources under %s\n", root.c_str());
        return 2;
    }
    // Findings go to standard output, while errors of use go to standard error.
    for (const auto& violation : violations)
        std::printf("%s\n", layering::format(violation).c_str());
    if (!violations.empty()) {
        std::printf("bm-check-includes: %zu forbidden include%s in %zu files\n", violations.size(),
                    violations.size() == 1 ? "" : "s", checked);
        return 1;
    }
    std::printf("bm-check-includes: the layering holds in %zu files\n", checked);
    return 0;
}
