#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/xpc/detail/Message.h"

namespace platform::xpc {

// A frame is a 4-byte big-endian length N, 1 <= N <= maxFrameLength, then N bytes of a binary
// property list whose root is a message dictionary.
inline constexpr std::size_t frameHeaderSize = 4;
inline constexpr std::uint32_t maxFrameLength = 1u << 20;

// The whole frame, header included. Throws MessageError when the message does not fit one frame.
std::vector<std::uint8_t> encodeFrame(const Message& message);

std::uint32_t frameLength(const std::array<std::uint8_t, frameHeaderSize>& header);
bool frameLengthAllowed(std::uint32_t length);

// The message in a frame's body. Throws MessageError for anything but a binary property list
// holding a valid message.
Message decodeFrameBody(std::span<const std::uint8_t> body);

}  // namespace platform::xpc
