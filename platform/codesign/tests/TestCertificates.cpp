/*
 * Builds short certificate chains in memory with OpenSSL. The TestAuthority constructor makes one
 * self-signed root and keeps its key in keys_. Each issue() call then generates a fresh
 * intermediate and leaf, signing the first with the root key and the second with the
 * intermediate's key. makeCertificate() produces all three levels, and the two pem() overloads
 * turn the results into text. The chain text leaves the root out, so a verifier must get it
 * separately through rootPem().
 */
#include "platform/codesign/tests/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace platform::codesign::testing {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("making test certificates: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "EC key");
    return key;
}

struct Entry {
    const char* field;
    std::string value;
};

void addExtension(X509* cert, X509V3_CTX* context, const char* name, const char* value) {
    // The value is OpenSSL's configuration syntax: a "critical," prefix sets the critical flag,
    // and "ASN1:" introduces a generic value for an extension named by its OID.
    X509_EXTENSION* extension = X509V3_EXT_nconf(nullptr, context, name, value);
    check(extension != nullptr, name);
    check(X509_add_ext(cert, extension, -1) == 1, name);
    // X509_add_ext stores a copy, so this one still has to be freed here.
    X509_EXTENSION_free(extension);
}

// Signed by issuerKey; issuer null means self-signed.
Cert makeCertificate(EVP_PKEY* key, const std::vector<Entry>& subject, X509* issuer,
                     EVP_PKEY* issuerKey,
                     const std::vector<std::pair<const char*, const char*>>& extensions,
                     bool expired) {
    Cert cert(X509_new(), X509_free);
    check(cert != nullptr, "X509_new");
    X509_set_version(cert.get(), X509_VERSION_3);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial below 2^127, so its DER form fits in 16 bytes without
    // a leading zero: a first byte of 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Relative to now, so that no test depends on the clock's absolute value.
    const long day = 24 * 60 * 60;
    // An expired certificate ran from three days ago to one day ago. A current one starts 60
    // seconds back, which leaves room for small clock differences, and lasts 30 days.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), expired ? -3 * day : -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), expired ? -day : 30 * day);
    X509_NAME* name = X509_get_subject_name(cert.get());
    for (const Entry& entry : subject) {
        check(X509_NAME_add_entry_by_txt(
                  name, entry.field, MBSTRING_UTF8,
                  reinterpret_cast<const unsigned char*>(entry.value.c_str()), -1, -1, 0) == 1,
              entry.field);
    }
    // OpenSSL copies the name here, so for a self-signed certificate the subject entries must
    // already be complete.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    // The key has to be set before the extensions, because "subjectKeyIdentifier" with "hash" is
    // computed from it.
    X509_set_pubkey(cert.get(), key);
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    for (const auto& [extension, value] : extensions) {
        addExtension(cert.get(), &context, extension, value);
    }
    // The signature covers every field and extension, so signing comes last. X509_sign returns the
    // signature's size, or 0 on failure.
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

std::string pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The data still belongs to the BIO, so it is copied before BIO_free.
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}

std::string pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase are given, so the key is written unencrypted.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}

}  // namespace

struct TestAuthority::Keys {
    Key rootKey = newKey();
    Cert root{nullptr, X509_free};
};

TestAuthority::TestAuthority(const std::string& name) : name_(name), keys_(new Keys) {
    // With a null issuer and its own key as the signing key, the root names and signs itself.
    keys_->root = makeCertificate(keys_->rootKey.get(), {{"O", "Test"}, {"CN", name + " Root"}},
                                  nullptr, keys_->rootKey.get(),
                                  {{"basicConstraints", "critical,CA:TRUE"},
                                   {"keyUsage", "critical,keyCertSign,cRLSign"},
                                   {"subjectKeyIdentifier", "hash"}},
                                  false);
    rootPem_ = pem(keys_->root.get());
}

TestAuthority::~TestAuthority() {
    delete keys_;
}

IssuedChain TestAuthority::issue(const LeafOptions& options) const {
    Key intermediateKey = newKey();
    // A pathlen of 0 lets the intermediate issue leaves but no further CAs. "keyid" copies the
    // issuer's subject key identifier, which is why each CA here carries one.
    std::vector<std::pair<const char*, const char*>> intermediateExtensions = {
        {"basicConstraints", "critical,CA:TRUE,pathlen:0"},
        {"keyUsage", "critical,keyCertSign,cRLSign"},
        {"subjectKeyIdentifier", "hash"},
        {"authorityKeyIdentifier", "keyid"}};
    if (options.intermediateMarker) {
        intermediateExtensions.emplace_back("1.2.840.113635.100.6.2.6", "ASN1:NULL");
    }
    Cert intermediate =
        makeCertificate(intermediateKey.get(), {{"O", "Test"}, {"CN", name_ + " Intermediate"}},
                        keys_->root.get(), keys_->rootKey.get(), intermediateExtensions, false);

    Key leafKey = newKey();
    std::vector<std::pair<const char*, const char*>> leafExtensions = {
        {"basicConstraints", "critical,CA:FALSE"},
        {"keyUsage", "critical,digitalSignature"},
        {"extendedKeyUsage", options.codeSigningUsage ? "critical,codeSigning" : "serverAuth"},
        {"subjectKeyIdentifier", "hash"},
        {"authorityKeyIdentifier", "keyid"}};
    if (options.leafMarker) leafExtensions.emplace_back("1.2.840.113635.100.6.1.13", "ASN1:NULL");
    // Only the leaf takes options.expired; the intermediate stays current, so the leaf's dates are
    // the only expired ones in the chain.
    Cert leaf = makeCertificate(
        leafKey.get(), {{"O", "Test"}, {"OU", options.ou}, {"CN", options.commonName}},
        intermediate.get(), intermediateKey.get(), leafExtensions, options.expired);

    return {pem(leafKey.get()), pem(leaf.get()) + pem(intermediate.get())};
}

}  // namespace platform::codesign::testing
