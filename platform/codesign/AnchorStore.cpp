/*
 * Decides whether a signer's certificates lead to one of a configured set of anchors. Loading
 * keeps its failure as text instead of throwing, so a store may exist with no anchors, and
 * verify() then answers every non-empty chain with that text. With anchors, verify() builds a
 * fresh OpenSSL store and context for each call, runs the path check, then tests the leaf's
 * purpose. An untrusted chain comes back as an error in the result, while exhausted memory or a
 * failed context setup throws.
 */
#include "platform/codesign/AnchorStore.h"

#include "platform/codesign/CodeSignError.h"
#include "platform/codesign/OpenSsl.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cstdlib>

#include "platform/posix/FileContents.h"

namespace platform::codesign {

std::filesystem::path AnchorStore::configuredPath() {
    const char* configured = std::getenv(environmentVariable);
    // A variable that is set but empty counts as unset, so it selects the default path and not an
    // empty one.
    return configured && *configured ? std::filesystem::path(configured)
                                     : std::filesystem::path(defaultPath);
}

AnchorStore AnchorStore::fromEnvironment() {
    return fromFile(configuredPath());
}

AnchorStore AnchorStore::fromFile(const std::filesystem::path& path) {
    AnchorStore store;
    const auto text = posix::readFile(path, 16 << 20);
    if (!text) {
        store.loadError_ = "cannot read the anchor store " + path.string() + ": " + text.reason();
        return store;
    }
    try {
        // fromPem throws rather than return an empty list, so a store built here has either
        // anchors or a load error.
        store.anchors_ = Certificate::fromPem(*text);
    } catch (const CodeSignError& e) {
        store.loadError_ = "the anchor store " + path.string() + " is unusable: " + e.what();
    }
    return store;
}

AnchorStore::AnchorStore(std::vector<Certificate> anchors) : anchors_(std::move(anchors)) {
    if (anchors_.empty()) loadError_ = "the anchor store holds no certificates";
}

AnchorStore::ChainCheck AnchorStore::verify(const std::vector<Certificate>& chain) const {
    ChainCheck result;
    // Must come before the calls to chain.front() below, which need at least one element.
    if (chain.empty()) {
        result.error = "the signature carries no certificates";
        return result;
    }
    if (anchors_.empty()) {
        result.error = loadError_.empty() ? "the anchor store holds no certificates" : loadError_;
        return result;
    }
    // The loop below judges a failed add by the last queued error, so older entries have to go
    // first.
    ERR_clear_error();
    openssl::StorePtr store(X509_STORE_new());
    openssl::X509StackPtr untrusted(sk_X509_new_null());
    openssl::StoreCtxPtr context(X509_STORE_CTX_new());
    if (!store || !untrusted || !context) throw std::bad_alloc();
    for (const Certificate& anchor : anchors_) {
        if (X509_STORE_add_cert(store.get(), anchor.get()) != 1) {
            // The same root listed twice is harmless; anything else is not.
            const unsigned long code = ERR_peek_last_error();
            if (ERR_GET_REASON(code) != X509_R_CERT_ALREADY_IN_HASH_TABLE) {
                result.error = openssl::describeFailure("cannot use an anchor");
                return result;
            }
            ERR_clear_error();
        }
    }
    // Starts at 1 because chain[0] is the certificate being verified. The stack takes over one
    // reference per certificate, hence the up_ref before each push.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (X509_up_ref(chain[i].get()) != 1 ||
            sk_X509_push(untrusted.get(), chain[i].get()) <= 0) {
            throw std::bad_alloc();
        }
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), chain.front().get(), untrusted.get()) !=
        1) {
        throw CodeSignError(openssl::describeFailure("cannot set up certificate verification"));
    }
    if (X509_verify_cert(context.get()) != 1) {
        const int code = X509_STORE_CTX_get_error(context.get());
        result.error = std::string("the certificate chain does not lead to a trusted anchor: ") +
                       X509_verify_cert_error_string(code);
        ERR_clear_error();
        return result;
    }
    // A leaf restricted to other purposes (a TLS server certificate, say) signs no code.
    const std::uint32_t usage = X509_get_extended_key_usage(chain.front().get());
    // UINT32_MAX means the leaf has no extended key usage extension and so no restriction. A leaf
    // listing only TLS server use has other bits set, the mask gives 0, and it is refused.
    if (usage != UINT32_MAX && !(usage & XKU_CODE_SIGN)) {
        result.error = "the signing certificate is not meant for code signing";
        return result;
    }
    // This is the path OpenSSL built, which can leave out supplied certificates and adds the
    // anchor. The context owns it, so each entry is retained to outlive the context.
    STACK_OF(X509)* verified = X509_STORE_CTX_get0_chain(context.get());
    for (int i = 0; i < sk_X509_num(verified); ++i) {
        result.chain.push_back(Certificate::retain(sk_X509_value(verified, i)));
    }
    result.trusted = true;
    return result;
}

}  // namespace platform::codesign
