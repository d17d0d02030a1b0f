/*
 * Wraps an OpenSSL certificate in shared ownership and answers questions about its subject and
 * extensions. Certificates enter either by handing over a reference or through retain(), which
 * adds one first; fromPem() hands over each one it parses. Queries copy their results out of
 * OpenSSL's buffers, so callers have nothing to free.
 */
#include "platform/codesign/Certificate.h"

#include "platform/codesign/CodeSignError.h"
#include "platform/codesign/OpenSsl.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace platform::codesign {

Certificate::Certificate(X509* cert) : cert_(cert, X509_free) {
    if (!cert) throw CodeSignError("null certificate");
}

// The constructor takes over a reference, so one is added first; the later X509_free then drops
// that one and leaves the owner's intact.
Certificate Certificate::retain(X509* cert) {
    if (!cert || X509_up_ref(cert) != 1) throw CodeSignError("cannot share a certificate");
    return Certificate(cert);
}

std::vector<Certificate> Certificate::fromPem(std::string_view pem) {
    // The end of the list is recognised by the last queued error, which must therefore come from
    // this parse.
    ERR_clear_error();
    auto bio = openssl::memoryReader(pem);
    std::vector<Certificate> certs;
    for (;;) {
        X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (!cert) {
            // Running out of PEM blocks ends the list; anything else is a damaged block.
            const unsigned long code = ERR_peek_last_error();
            if (ERR_GET_LIB(code) == ERR_LIB_PEM && ERR_GET_REASON(code) == PEM_R_NO_START_LINE) {
                ERR_clear_error();
                break;
            }
            // The count is of certificates already read, so damage in the second block is reported
            // as certificate 2.
            throw CodeSignError(openssl::describeFailure("certificate " +
                                                         std::to_string(certs.size() + 1) +
                                                         " is not a valid PEM certificate"));
        }
        certs.emplace_back(cert);
    }
    if (certs.empty()) throw CodeSignError("no PEM certificate found");
    return certs;
}

std::vector<std::string> Certificate::subjectValues(std::string_view shortName) const {
    std::vector<std::string> values;
    // An attribute name OpenSSL does not know gives the same empty result as an attribute the
    // subject lacks.
    const int nid = OBJ_sn2nid(std::string(shortName).c_str());
    if (nid == NID_undef) return values;
    const X509_NAME* name = X509_get_subject_name(cert_.get());
    // Each search resumes after the previous index, starting from -1, so a subject with two OU
    // entries yields both.
    for (int i = X509_NAME_get_index_by_NID(name, nid, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(name, nid, i)) {
        const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, data);
        if (length < 0) continue;  // not representable as text; it cannot equal any value
        // The explicit length keeps embedded NUL bytes, so a value is not cut short and mistaken
        // for its prefix.
        values.emplace_back(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
        OPENSSL_free(utf8);
    }
    return values;
}

bool Certificate::hasExtension(std::string_view dottedOid) const {
    // The 1 accepts only dotted numbers, not names; text that does not parse counts as an absent
    // extension.
    openssl::ObjectPtr object(OBJ_txt2obj(std::string(dottedOid).c_str(), 1));
    if (!object) {
        ERR_clear_error();
        return false;
    }
    return X509_get_ext_by_OBJ(cert_.get(), object.get(), -1) >= 0;
}

std::string Certificate::subjectLine() const {
    openssl::BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    X509_NAME_print_ex(bio.get(), X509_get_subject_name(cert_.get()), 0,
                       XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

// Compares the certificates' contents, so two separately parsed copies of one certificate are
// equal.
bool operator==(const Certificate& a, const Certificate& b) {
    return X509_cmp(a.get(), b.get()) == 0;
}

}  // namespace platform::codesign
