#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::imaging {

// The text of a flat RTFD: a rich-text document with attachments, serialised as one file
// wrapper ("rtfd" magic, an index of member names, then the members). The text is the RTF
// member "TXT.rtf"; attachments show as U+FFFC.
//
// Limits: we do not decode the wrapper's index. The TXT.rtf member is found as the RTF
// document embedded after the magic, which is self-delimiting (one balanced group that begins
// with "{\rtf"), so that wrappers of any version read alike. Attachments are never opened.
// Data that is already plain RTF is read as such.
class FlatRTFD {
  public:
    static std::optional<std::string> plainText(std::span<const std::uint8_t> bytes);
};

std::optional<std::string> rtfdPlainText(std::span<const std::uint8_t> bytes);

}  // namespace platform::imaging
