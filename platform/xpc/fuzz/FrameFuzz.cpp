// libFuzzer entry for XPC frame reading: the bytes are a stream as a peer would send it, cut
// into frames by their length headers as a connection does, each body read as a message and its
// arguments checked against an interface of the kinds the daemon and the bridge use. A message
// read must encode to a frame that reads back to the same message (unless written out it no
// longer fits one frame); anything but a MessageError
// escaping is a crash.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/xpc/ArgumentType.h"
#include "platform/xpc/detail/Frame.h"
#include "platform/xpc/detail/MessageError.h"

using namespace platform::xpc;

namespace {

const std::vector<std::vector<ArgumentType>>& signatures() {
    static const std::vector<std::vector<ArgumentType>> all = {
        {ArgumentType::boolean(), ArgumentType::string(), ArgumentType::string()},
        {ArgumentType::error()},
        {ArgumentType::integer(), ArgumentType::data(),
         ArgumentType::object("LocalAPICredentials")},
        {ArgumentType::object()},
    };
    return all;
}

void check(std::span<const std::uint8_t> body) {
    Message message;
    try {
        message = decodeFrameBody(body);
    } catch (const MessageError&) {
        return;  // a connection closes on it: a fine outcome
    }
    if (const auto* invoke = std::get_if<InvokeMessage>(&message)) {
        for (const auto& types : signatures())
            (void)argumentMismatch(types, invoke->arguments);
        for (const Value& v : invoke->arguments)
            (void)v.kindName();
    }
    std::vector<std::uint8_t> frame;
    try {
        frame = encodeFrame(message);
    } catch (const MessageError&) {
        // Objects the frame shared by reference are written out once per use: a message read
        // from a frame may be too large for one when written again.
        return;
    }
    const Message again = decodeFrameBody(std::span(frame).subspan(frameHeaderSize));
    if (encodeFrame(again) != frame) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> rest(data, size);
    while (rest.size() >= frameHeaderSize) {
        std::array<std::uint8_t, frameHeaderSize> header{};
        std::copy_n(rest.begin(), frameHeaderSize, header.begin());
        const std::uint32_t length = frameLength(header);
        rest = rest.subspan(frameHeaderSize);
        if (!frameLengthAllowed(length) || length > rest.size()) return 0;
        check(rest.first(length));
        rest = rest.subspan(length);
    }
    return 0;
}
