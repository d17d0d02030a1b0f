#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/foundation/url/URL.h"

// The files that stand in for shared texts, links and images, all directly in the extension's
// temporary directory. Texts and links are named after the MD5 digest of their text, so the
// same text always lands in the same file.

// The extension's temporary directory as a directory URL. Folders made on the way get mode
// 0700; when the directory or its parent belongs to another user (root aside) it is refused with
// std::runtime_error, since our copies of shared items are nobody else's business.
platform::foundation::URL temporaryShareDirectory();

// "<md5 of content>.txt" for a text, "<md5 of content>.url" for a link.
std::string temporaryShareFileName(bool isText, const std::string& content);

// Writes a text as itself, or a link as an Internet shortcut ("[InternetShortcut]\r\nURL=",
// the link, "\r\n"), atomically, and gives the file's URL. Throws what the write failed with.
platform::foundation::URL writeTemporaryShareFile(bool isText, const std::string& content);

// Replaces the file's contents with `bytes`: through a temporary file renamed over it when
// `atomically`, else in place. Throws std::system_error when it cannot.
void writeShareFileData(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                        bool atomically);
