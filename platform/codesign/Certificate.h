#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::codesign {

// One X.509 certificate, shared (copies refer to the same immutable OpenSSL object).
class Certificate {
  public:
    // Takes ownership of `cert` (which must not be null).
    explicit Certificate(X509* cert);
    // Shares `cert` with its current owner (one more reference).
    static Certificate retain(X509* cert);

    // Every certificate of a PEM text, in the order written. Throws CodeSignError when the text
    // holds no certificate or a damaged one.
    static std::vector<Certificate> fromPem(std::string_view pem);

    X509* get() const { return cert_.get(); }

    // The values of a subject attribute ("OU", "CN", "O", ...) in UTF-8, in the order of the
    // name; empty when the subject has none.
    std::vector<std::string> subjectValues(std::string_view shortName) const;
    // Whether the certificate carries an extension with this dotted object identifier.
    bool hasExtension(std::string_view dottedOid) const;
    // The subject in one line ("CN=..., OU=..."), for messages.
    std::string subjectLine() const;

    friend bool operator==(const Certificate& a, const Certificate& b);

  private:
    std::shared_ptr<X509> cert_;
};

}  // namespace platform::codesign
