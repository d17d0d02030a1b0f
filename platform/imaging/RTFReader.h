#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::imaging {

// Reads the text of an RTF document: groups, control words and symbols, the destinations that
// hold no body text (font, colour and style tables, document info, pictures, headers and
// footers, fields' instructions, anything marked \*), \par and \line as "\n", \tab as "\t",
// \'hh as Windows-1252, \uN with the \ucN fallback counts. The result is UTF-8.
//
// Nothing for input that is not RTF (it must begin, after blanks, with "{\rtf"), whose outer
// group never closes, or that nests groups deeper than maxDepth. Text after the outer group is
// ignored. The reader keeps its own stack, so no input can exhaust the thread's.
class RTFReader {
  public:
    static constexpr std::size_t maxDepth = 4096;

    static std::optional<std::string> plainText(std::span<const std::uint8_t> bytes);
    static std::optional<std::string> plainText(std::string_view bytes);
};

// RTFReader::plainText, by its short name.
std::optional<std::string> rtfPlainText(std::span<const std::uint8_t> bytes);
std::optional<std::string> rtfPlainText(std::string_view bytes);

}  // namespace platform::imaging
