#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The text (usually one emoji) drawn in the system font of `fontSize` on a clear image of
// exactly its measured size, as PNG bytes. Rendered once per cache key: the file under that
// name in the program's temporary directory answers every later call, whatever the text or
// size. Nothing when no image can be made; a failed cache write still answers the bytes. A key
// that is not a plain file name ("", ".", "..", a "/" in it) is not cached at all.
std::optional<std::vector<std::uint8_t>> emojiImage(std::string_view text, double fontSize,
                                                    std::string_view cacheKey);
