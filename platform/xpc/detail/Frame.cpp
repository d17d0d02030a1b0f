/*
 * Wraps a message in a length-prefixed binary property list and unwraps it again. A sender takes
 * the finished bytes from encodeFrame. A reader goes in steps: frameLength on the four header
 * bytes, frameLengthAllowed before it buffers a body, then decodeFrameBody on the complete body.
 * Failures of the property-list layer come out as MessageError.
 */
#include "platform/xpc/detail/Frame.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/xpc/detail/MessageError.h"

namespace platform::xpc {
namespace {

constexpr std::string_view binaryPlistMagic = "bplist00";

}  // namespace

std::vector<std::uint8_t> encodeFrame(const Message& message) {
    std::vector<std::uint8_t> body;
    try {
        body = encodeMessage(message).toBinary();
    } catch (const foundation::PlistError& e) {
        throw MessageError(std::string("message cannot be encoded: ") + e.what());
    }
    // Tested before the cast below, so the length can't lose high bits; 1048576 bytes still fit,
    // 1048577 are refused.
    if (body.empty() || body.size() > maxFrameLength) {
        throw MessageError("message of " + std::to_string(body.size()) +
                           " bytes does not fit a frame of at most " +
                           std::to_string(maxFrameLength));
    }
    const auto n = static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> frame;
    frame.reserve(frameHeaderSize + body.size());
    // Most significant byte first: a body of 300 bytes (0x12C) gets the header 00 00 01 2C.
    frame.push_back(static_cast<std::uint8_t>(n >> 24));
    frame.push_back(static_cast<std::uint8_t>(n >> 16));
    frame.push_back(static_cast<std::uint8_t>(n >> 8));
    frame.push_back(static_cast<std::uint8_t>(n));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

std::uint32_t frameLength(const std::array<std::uint8_t, frameHeaderSize>& header) {
    // Each byte is widened before its shift; promoted to a signed int instead, a first byte of
    // 0x80 or more would reach the sign bit.
    return (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) |
           (std::uint32_t(header[2]) << 8) | std::uint32_t(header[3]);
}

bool frameLengthAllowed(std::uint32_t length) {
    return length >= 1 && length <= maxFrameLength;
}

Message decodeFrameBody(std::span<const std::uint8_t> body) {
    // The property-list reader also takes XML; the wire carries binary only.
    if (body.size() < binaryPlistMagic.size() ||
        !std::equal(binaryPlistMagic.begin(), binaryPlistMagic.end(), body.begin())) {
        throw MessageError("frame is not a binary property list");
    }
    foundation::PlistValue plist;
    try {
        plist = foundation::PlistValue::parse(body);
    } catch (const std::exception& e) {
        throw MessageError(std::string("frame is not a property list: ") + e.what());
    }
    // Outside the try block, so a MessageError about the content keeps its own text.
    return decodeMessage(plist);
}

}  // namespace platform::xpc
