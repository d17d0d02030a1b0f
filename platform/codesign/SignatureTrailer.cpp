/*
 * Finds and builds the trailer that holds a bare executable's signature; locate reads back the
 * layout that encode appends, so the two must change together.
 */
#include "platform/codesign/SignatureTrailer.h"

#include "platform/codesign/CodeSignError.h"

#include <algorithm>

namespace platform::codesign {

std::optional<SignatureTrailer> SignatureTrailer::locate(const CodeFile& file) {
    if (file.size() < footerSize) return std::nullopt;
    const auto footer = file.read(file.size() - footerSize, footerSize);
    if (!std::equal(magic.begin(), magic.end(), footer.begin() + 8)) return std::nullopt;
    std::uint64_t length = 0;
    // Index 7 holds the most significant byte, hence the downward loop: bytes 0, 16 and six zeros
    // give 4096.
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | footer[static_cast<std::size_t>(i)];
    // The last test keeps the subtraction below from wrapping: a 100-byte file has room for 84
    // bytes of signature at most.
    if (length == 0 || length > maxSignatureSize || length > file.size() - footerSize) {
        throw CodeSignError("the signature trailer of " + file.path().string() +
                            " is damaged (it claims " + std::to_string(length) +
                            " bytes of signature)");
    }
    return SignatureTrailer{file.size() - footerSize - length, length};
}

std::vector<std::uint8_t> SignatureTrailer::encode(std::span<const std::uint8_t> signature) {
    std::vector<std::uint8_t> bytes(signature.begin(), signature.end());
    std::uint64_t length = signature.size();
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(length & 0xff));
        length >>= 8;
    }
    bytes.insert(bytes.end(), magic.begin(), magic.end());
    return bytes;
}

}  // namespace platform::codesign
