/*
 * Turns PEM text into a signing identity, handing one out only after the key has been matched with
 * the chain's first certificate.
 */
#include "platform/codesign/SigningIdentity.h"

#include "platform/codesign/CodeSignError.h"

#include <openssl/err.h>
#include <openssl/pem.h>

namespace platform::codesign {

SigningIdentity::SigningIdentity(openssl::KeyPtr key, std::vector<Certificate> chain)
    : key_(std::move(key)), chain_(std::move(chain)) {}

SigningIdentity SigningIdentity::fromPem(std::string_view keyPem, std::string_view chainPem) {
    // Entries left in this thread's OpenSSL error queue could otherwise be taken for the cause of
    // a failure here.
    ERR_clear_error();
    auto bio = openssl::memoryReader(keyPem);
    // No passphrase callback: an encrypted key fails here instead of prompting on a terminal.
    openssl::KeyPtr key(PEM_read_bio_PrivateKey(
        bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
    if (!key)
        throw CodeSignError(openssl::describeFailure("the signing key is not a PEM private key"));
    std::vector<Certificate> chain;
    try {
        chain = Certificate::fromPem(chainPem);
    } catch (const CodeSignError& e) {
        throw CodeSignError(std::string("the certificate chain is unusable: ") + e.what());
    }
    if (X509_check_private_key(chain.front().get(), key.get()) != 1) {
        // A mismatch queues OpenSSL errors of its own. The message below does without them, and
        // left in place they could confuse a later call.
        ERR_clear_error();
        throw CodeSignError(
            "the signing key does not belong to the first certificate of the chain (" +
            chain.front().subjectLine() + ")");
    }
    return SigningIdentity(std::move(key), std::move(chain));
}

}  // namespace platform::codesign
