#pragma once

#include "platform/codesign/Certificate.h"
#include "platform/codesign/SigningIdentity.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform::codesign {

// The signature proper: a DER CMS SignedData with its content attached, one SHA-256 signer and
// the signer's certificate chain among its certificates.
struct CmsSignature {
    // What a signature holds once its signer's signature over the content checked out.
    struct Opened {
        std::vector<std::uint8_t> content;
        // The signer's certificate first, then each one's issuer as far as the signature holds
        // them (the CMS set itself has no order).
        std::vector<Certificate> chain;
    };

    // Throws CodeSignError.
    static std::vector<std::uint8_t> create(std::span<const std::uint8_t> content,
                                            const SigningIdentity& identity);

    // Checks structure and signature; trust in the chain is left to requirements.
    // Throws CodeSignError naming what is wrong.
    static Opened open(std::span<const std::uint8_t> der);
};

}  // namespace platform::codesign
