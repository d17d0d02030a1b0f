#include "platform/foundation/plist/WebShortcut.h"

#include "platform/foundation/plist/PropertyList.h"

#include <algorithm>
#include <fstream>
#include <iterator>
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
    const PlistValue* url = root.find("URL");
    if (url == nullptr) throw WebShortcutError("Web shortcut has no \"URL\" entry");
    const std::string* text = url->string();
    if (text == nullptr) throw WebShortcutError("Web shortcut's \"URL\" entry is no string");
    return WebShortcut{*text};
}

WebShortcut WebShortcut::readFile(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw WebShortcutError("Cannot read web shortcut " + path.string());
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) throw WebShortcutError("Cannot read web shortcut " + path.string());
    } catch (const std::ios_base::failure& error) {
        // A folder opens but fails on the first read.
        throw WebShortcutError("Cannot read web shortcut " + path.string() + ": " + error.what());
    }
    try {
        return parse(bytes);
    } catch (const WebShortcutError& error) {
        throw WebShortcutError(std::string(error.what()) + " (" + path.string() + ")");
    }
}

bool WebShortcut::hasWebShortcutExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return extension == ".webloc";
}

}  // namespace platform::foundation
