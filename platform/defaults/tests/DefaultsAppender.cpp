// Appends "<tag>-<n>" for n = 0..count-1 to the string array under a key of a suite, one atomic
// read-modify-write each, so that tests can run many of these at once against one domain.
//   defaults_appender SUITE KEY TAG COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/defaults/UserDefaults.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SUITE KEY TAG COUNT\n", argv[0]);
        return 2;
    }
    using platform::foundation::PlistArray;
    using platform::foundation::PlistValue;
    auto defaults = platform::defaults::UserDefaults::withSuiteName(std::string(argv[1]));
    if (!defaults) return 3;
    const std::string key = argv[2];
    const std::string tag = argv[3];
    const int count = std::atoi(argv[4]);
    for (int n = 0; n < count; ++n) {
        defaults->update(key, [&](const PlistValue* stored) {
            PlistArray list;
            if (stored && stored->array()) list = *stored->array();
            list.emplace_back(tag + "-" + std::to_string(n));
            return std::optional<PlistValue>(PlistValue(std::move(list)));
        });
        // A plain write of a key of its own in between: it must not wipe others' appends.
        defaults->set(tag + ".last", n);
    }
    return 0;
}
