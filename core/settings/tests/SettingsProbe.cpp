// Reads settings the way a program of the product does, for tests that run it inside bundles of
// their making. Prints one line per command, then (with --logs) every log entry written.
//   settings_probe [--logs] COMMAND...
//   current | appGroupID | bool:KEY | strings:KEY
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/BooleanSetting.h"
#include "core/settings/BundleIdentifier.h"
#include "core/settings/FileHelper.h"
#include "core/settings/StringArraySetting.h"
#include "platform/oslog/LogCapture.h"

// Handles the arguments strictly from left to right and builds a new setting for each bool: or
// strings: command, so each output line stands at the place of its command. Captured log entries
// are printed only after the last command has run.
int main(int argc, char** argv) {
    std::unique_ptr<platform::oslog::LogCapture> capture;
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        // The capture is created when the loop reaches this argument, so --logs belongs before the
        // commands whose entries are wanted.
        if (command == "--logs") {
            capture = std::make_unique<platform::oslog::LogCapture>();
        } else if (command == "current") {
            const BundleIdentifier current = BundleIdentifiers::current();
            std::printf("%s indie=%d\n", std::string(rawValue(current)).c_str(), isIndie(current));
        } else if (command == "appGroupID") {
            std::printf("%s\n", FileHelper::appGroupID().value_or("none").c_str());
        } else if (command.starts_with("bool:")) {
            // substr(5) cuts off "bool:", so "bool:ForceEnabled" reads the key "ForceEnabled". The
            // setting has no legacy keys and defaults to false, so a missing key prints "false".
            const BooleanSetting setting(command.substr(5), "probe", {}, true, true, false,
                                         {SettingCategory::general});
            std::printf("%s\n", setting.value() ? "true" : "false");
        } else if (command.starts_with("strings:")) {
            const StringArraySetting setting(command.substr(8), "probe", {}, true, true,
                                             {SettingCategory::general});
            const auto value = setting.value();
            // Keeps a missing value apart from an empty list: no value prints "none", an empty
            // list "[]", and the list a, b prints "[a,b]".
            std::string line = value ? "[" : "none";
            if (value) {
                for (const auto& s : *value)
                    line += (line.size() > 1 ? "," : "") + s;
                line += "]";
            }
            std::printf("%s\n", line.c_str());
        } else {
            // An unknown command ends the run at once with status 2: lines already printed stand,
            // but later commands and the captured log are skipped.
            std::fprintf(stderr, "unknown command %s\n", command.c_str());
            return 2;
        }
    }
    if (capture)
        for (const auto& entry : capture->entries())
            std::printf("log %s %s: %s\n", entry.category.c_str(),
                        std::string(platform::oslog::name(entry.type)).c_str(),
                        entry.message.c_str());
    return 0;
}
