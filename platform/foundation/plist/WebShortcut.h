#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace platform::foundation {

class WebShortcutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A web-shortcut file (".webloc"): a property list, XML or binary, whose root dictionary holds
// the link under "URL".
struct WebShortcut {
    // The "URL" entry as written, untrimmed.
    std::string url;

    // Throws WebShortcutError when the bytes are no property list, the root is no dictionary, or
    // "URL" is missing or not a string.
    static WebShortcut parse(std::span<const std::uint8_t> bytes);
    // The same for a file; also throws WebShortcutError when it cannot be read.
    static WebShortcut readFile(const std::filesystem::path& path);

    // Whether `path` names a web-shortcut file by its extension, in any letter case.
    static bool hasWebShortcutExtension(const std::filesystem::path& path);
};

}  // namespace platform::foundation
