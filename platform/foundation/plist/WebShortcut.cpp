/*
 * Extracts the link from the bytes of a property list and reports failures as WebShortcutError.
 * Reading a file loads it under a size cap and hands the bytes to parse, adding the path to any
 * message parse raises. The extension test looks at the name alone, and the other two functions do
 * not consult it.
 */
#include "platform/foundation/plist/WebShortcut.h"

#include "platform/foundation/plist/PropertyList.h"
#include "platform/posix/FileContents.h"

#include <algorithm>
#include <vector>

namespace platform::foundation {

WebShortcut WebShortcut::parse(std::span<const std::uint8_t> bytes) {
    PlistValue root;
    try {
        root = PlistValue::parse(bytes);
    } catch (const PlistError& error) {
        throw WebShortcutError(std::string("Web shortcut is no property list: ") + error.what());
    }
    if (!root.isDictionary())
        throw WebShortcutError("Web shortcut's property list is no dictionary");
    // The key is matched with its exact case, so a dictionary holding only "url" is refused.
    const PlistValue* url = root.find("URL");
    if (url == nullptr) throw WebShortcutError("Web shortcut has no \"URL\" entry");
    const std::string* text = url->string();
    if (text == nullptr) throw WebShortcutError("Web shortcut's \"URL\" entry is no string");
    return WebShortcut{*text};
}

WebShortcut WebShortcut::readFile(const std::filesystem::path& path) {
    // Shortcuts are a few hundred bytes; the limit only keeps a stray path from filling memory.
    const auto read = posix::readFile(path, 16 << 20);
    if (!read)
        throw WebShortcutError("Cannot read web shortcut " + path.string() + ": " + read.reason());
    // The span borrows the buffer in read, which outlives the parse; the result holds its own copy
    // of the string.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(read->data()), read->size());
    try {
        return parse(bytes);
    } catch (const WebShortcutError& error) {
        throw WebShortcutError(std::string(error.what()) + " (" + path.string() + ")");
    }
}

bool WebShortcut::hasWebShortcutExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        // Folds only ASCII letters, so the answer does not depend on the process locale.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return extension == ".webloc";
}

}  // namespace platform::foundation
