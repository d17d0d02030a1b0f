/*
 * Produces and opens CMS messages that carry both the signed bytes and the certificates needed to
 * check them. create() builds a partial message, adds the signer, feeds in the content and only
 * then encodes it. open() goes the other way: it parses, insists on the narrow shape create()
 * writes, orders the certificates from the signer upwards, and checks the signature last. Content
 * is handed back only after that check succeeds. Failures throw, and the certificate chain
 * returned by open() still needs a separate trust decision.
 */
#include "platform/codesign/CmsSignature.h"

#include "platform/codesign/CodeSignError.h"
#include "platform/codesign/OpenSsl.h"

#include <openssl/err.h>

#include <limits>
#include <string_view>

namespace platform::codesign {

namespace {

std::string_view asChars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The memory belongs to the BIO, so the bytes are copied out before the caller releases it. An
// empty BIO gives an empty vector.
std::vector<std::uint8_t> drain(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    if (length <= 0) return {};
    return {reinterpret_cast<const std::uint8_t*>(data),
            reinterpret_cast<const std::uint8_t*>(data) + length};
}

}  // namespace

std::vector<std::uint8_t> CmsSignature::create(std::span<const std::uint8_t> content,
                                               const SigningIdentity& identity) {
    ERR_clear_error();
    openssl::X509StackPtr intermediates(sk_X509_new_null());
    if (!intermediates) throw std::bad_alloc();
    // Skips chain()[0], the leaf, because CMS_add1_signer puts the signer's certificate into the
    // message itself.
    for (std::size_t i = 1; i < identity.chain().size(); ++i) {
        X509* cert = identity.chain()[i].get();
        if (X509_up_ref(cert) != 1 || sk_X509_push(intermediates.get(), cert) <= 0) {
            throw std::bad_alloc();
        }
    }
    // CMS_BINARY keeps OpenSSL from converting line endings to MIME form, which would sign bytes
    // other than those given.
    constexpr unsigned flags = CMS_BINARY;
    openssl::CmsPtr cms(
        CMS_sign(nullptr, nullptr, intermediates.get(), nullptr, flags | CMS_PARTIAL));
    if (!cms) throw CodeSignError(openssl::describeFailure("cannot create the signature"));
    if (!CMS_add1_signer(cms.get(), identity.leaf().get(), identity.key(), EVP_sha256(), flags)) {
        throw CodeSignError(openssl::describeFailure("cannot add the signer"));
    }
    auto data = openssl::memoryReader(asChars(content));
    if (CMS_final(cms.get(), data.get(), nullptr, flags) != 1) {
        throw CodeSignError(openssl::describeFailure("cannot sign"));
    }
    openssl::BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || i2d_CMS_bio(out.get(), cms.get()) != 1) {
        throw CodeSignError(openssl::describeFailure("cannot encode the signature"));
    }
    return drain(out.get());
}

CmsSignature::Opened CmsSignature::open(std::span<const std::uint8_t> der) {
    ERR_clear_error();
    if (der.empty()) throw CodeSignError("the signature is empty");
    // d2i_CMS_ContentInfo takes its length as a long, so a larger size would not survive the cast.
    if (der.size() > static_cast<std::size_t>(std::numeric_limits<long>::max())) {
        throw CodeSignError("the signature is too large");
    }
    const unsigned char* cursor = der.data();
    openssl::CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
    if (!cms)
        throw CodeSignError(openssl::describeFailure("the signature is not a DER CMS message"));
    // Parsing moves the cursor past what it consumed. A 1000-byte message inside 1004 bytes leaves
    // it four short of the end, and the input is refused.
    if (cursor != der.data() + der.size()) {
        throw CodeSignError("the signature has stray bytes after its CMS message");
    }
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        throw CodeSignError("the signature is a CMS message, but not SignedData");
    }
    ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
    // A detached signature has a null content pointer here.
    if (!content || !*content) throw CodeSignError("the signature does not carry its content");

    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    // Zero signers are refused as well as several, so the chain below has exactly one starting
    // point.
    if (sk_CMS_SignerInfo_num(signers) != 1) {
        throw CodeSignError("the signature has " + std::to_string(sk_CMS_SignerInfo_num(signers)) +
                            " signers instead of one");
    }
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
    X509_ALGOR* digest = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digest, nullptr);
    const ASN1_OBJECT* digestObject = nullptr;
    X509_ALGOR_get0(&digestObject, nullptr, nullptr, digest);
    if (OBJ_obj2nid(digestObject) != NID_sha256) {
        throw CodeSignError("the signature's digest is not SHA-256");
    }

    openssl::X509StackPtr certs(CMS_get1_certs(cms.get()));
    std::vector<Certificate> pool;
    // OpenSSL returns a null stack when the message holds no certificates; the pool then stays
    // empty and the missing signer is reported below.
    for (int i = 0; certs && i < sk_X509_num(certs.get()); ++i) {
        pool.push_back(Certificate::retain(sk_X509_value(certs.get(), i)));
    }
    Opened opened;
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        if (CMS_SignerInfo_cert_cmp(signer, it->get()) == 0) {
            opened.chain.push_back(*it);
            pool.erase(it);
            // The erase invalidates the iterator, so the loop has to stop here.
            break;
        }
    }
    if (opened.chain.empty()) {
        throw CodeSignError("the signature does not carry its signer's certificate");
    }
    // Follow issuers through what is left; self-signed certificates end the chain.
    while (X509_check_issued(opened.chain.back().get(), opened.chain.back().get()) != X509_V_OK) {
        // With a pool of root and intermediate, the first pass finds the intermediate as the
        // leaf's issuer and the second finds the root. Each pass removes one certificate from the
        // pool, so the walk ends even if certificates name each other as issuers.
        auto issuer = pool.begin();
        while (issuer != pool.end() &&
               X509_check_issued(issuer->get(), opened.chain.back().get()) != X509_V_OK) {
            ++issuer;
        }
        // A missing issuer is no error here: the chain just stops, and an anchor held elsewhere
        // may complete it.
        if (issuer == pool.end()) break;
        opened.chain.push_back(*issuer);
        pool.erase(issuer);
    }

    openssl::BioPtr out(BIO_new(BIO_s_mem()));
    if (!out) throw std::bad_alloc();
    // Only the signature is checked here; whether the signer is trusted is the requirement's call.
    if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, out.get(),
                   CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
        throw CodeSignError(
            openssl::describeFailure("the signature does not match its content or signer"));
    }
    ERR_clear_error();
    opened.content = drain(out.get());
    return opened;
}

}  // namespace platform::codesign
