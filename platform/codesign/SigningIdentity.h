#pragma once

#include "platform/codesign/Certificate.h"
#include "platform/codesign/OpenSsl.h"

#include <string_view>
#include <vector>

namespace platform::codesign {

// A private key and the certificate chain that goes with it, leaf (the key's certificate) first.
class SigningIdentity {
  public:
    // Throws CodeSignError when the key or chain does not parse or the key is not the leaf's.
    static SigningIdentity fromPem(std::string_view keyPem, std::string_view chainPem);

    EVP_PKEY* key() const { return key_.get(); }
    const std::vector<Certificate>& chain() const { return chain_; }
    const Certificate& leaf() const { return chain_.front(); }

  private:
    SigningIdentity(openssl::KeyPtr key, std::vector<Certificate> chain);

    openssl::KeyPtr key_;
    std::vector<Certificate> chain_;
};

}  // namespace platform::codesign
