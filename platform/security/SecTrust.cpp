/*
 * Evaluates a certificate chain against a policy with OpenSSL's verifier. evaluate() takes the
 * first certificate as the leaf and the rest as untrusted intermediates. It gets its roots from
 * trustedRoots(), sets the purpose and the host or IP check from an SSL policy, and maps
 * X509_verify_cert's answer to a SecTrustResultType. The system roots are loaded into one store
 * the first time they are needed, then shared by reference count among evaluations that have no
 * anchors of their own.
 */
#include "platform/security/SecTrust.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <mutex>

#include "platform/security/SecCertificate.h"
#include "platform/security/SecCryptoProviders.h"
#include "platform/security/SecKey.h"
#include "platform/security/SecPolicy.h"
#include "platform/security/SecTrustOpenSSL.h"

namespace {

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
struct StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }  // the certificates stay owned
};
using StorePtr = std::unique_ptr<X509_STORE, StoreFree>;

// The system roots, read once and shared by every evaluation that trusts them.
X509_STORE* systemRoots() {
    // call_once makes concurrent first evaluations load the default paths a single time. If that
    // load fails, store stays null for the rest of the process, and every later evaluation without
    // anchors answers kSecTrustResultOtherError.
    static std::once_flag once;
    static X509_STORE* store = nullptr;
    std::call_once(once, [] {
        store = X509_STORE_new();
        if (store && X509_STORE_set_default_paths(store) != 1) {
            X509_STORE_free(store);
            store = nullptr;
        }
    });
    return store;
}

// The roots an evaluation trusts: the shared system roots when no anchors
// were given, else the anchors, with the system roots beside them if asked.
StorePtr trustedRoots(const SecTrust::Certificates& anchors, bool withSystemRoots) {
    if (anchors.empty()) {
        X509_STORE* shared = systemRoots();
        // The shared store gains a reference here because the returned StorePtr drops one when it
        // is freed, so the static store itself is never released.
        if (!shared || X509_STORE_up_ref(shared) != 1) return nullptr;
        return StorePtr(shared);
    }
    StorePtr store(X509_STORE_new());
    if (!store) return nullptr;
    // Here withSystemRoots is the inverse of anchorsOnly_, which defaults to true, so by default
    // only the anchors are trusted.
    if (withSystemRoots && X509_STORE_set_default_paths(store.get()) != 1) return nullptr;
    for (const auto& anchor : anchors)
        if (X509_STORE_add_cert(store.get(), SecCertificateGetX509(*anchor)) != 1) return nullptr;
    return store;
}

bool isIPAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

std::shared_ptr<SecTrust> SecTrust::createWithCertificates(Certificates certificates,
                                                           std::shared_ptr<SecPolicy> policy) {
    if (certificates.empty() || !policy) return nullptr;
    for (const auto& certificate : certificates)
        if (!certificate) return nullptr;
    return std::shared_ptr<SecTrust>(new SecTrust(std::move(certificates), std::move(policy)));
}

void SecTrust::setAnchorCertificates(Certificates anchors) {
    // Null anchors are dropped; an empty or all-null list sends evaluation back to the shared
    // system roots.
    anchors_.clear();
    for (auto& anchor : anchors)
        if (anchor) anchors_.push_back(std::move(anchor));
}

SecTrustResultType SecTrust::evaluate(std::string* failureReason) const {
    SecLoadCryptoProviders();
    const bool customAnchors = !anchors_.empty();
    StorePtr store = trustedRoots(anchors_, !anchorsOnly_);
    std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    if (!store || !context || !untrusted) return kSecTrustResultOtherError;
    // Index 0 is the target given to the context. Index 1 and up are only candidates for path
    // building and are never trusted by themselves.
    for (std::size_t i = 1; i < certificates_.size(); ++i)
        if (!sk_X509_push(untrusted.get(), SecCertificateGetX509(*certificates_[i]))) return kSecTrustResultOtherError;
    if (X509_STORE_CTX_init(context.get(), store.get(), SecCertificateGetX509(*certificates_[0]), untrusted.get()) !=
        1)
        return kSecTrustResultOtherError;

    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    // Anchors given by the application are trusted as they are, also when
    // they are intermediates or the leaf itself.
    if (customAnchors) X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
    if (policy_->isSSL()) {
        X509_VERIFY_PARAM_set_purpose(param, policy_->isServer() ? X509_PURPOSE_SSL_SERVER : X509_PURPOSE_SSL_CLIENT);
        const std::string& host = policy_->hostName();
        if (!host.empty()) {
            // A wildcard matches only as a whole leftmost label, so a certificate name such as
            // "w*.example.com" never matches.
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            const int set = isIPAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                              : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
            if (set != 1) return kSecTrustResultOtherError;
        }
    }

    const int verified = X509_verify_cert(context.get());
    if (verified == 1) return kSecTrustResultUnspecified;
    if (failureReason) *failureReason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
    // X509_verify_cert answers 0 when the chain is refused and below 0 when verification cannot
    // run; failureReason is filled in both cases.
    return verified == 0 ? kSecTrustResultRecoverableTrustFailure : kSecTrustResultOtherError;
}

std::shared_ptr<SecCertificate> SecTrust::certificateAtIndex(std::size_t index) const {
    return index < certificates_.size() ? certificates_[index] : nullptr;
}

// certificates_ is never empty, since createWithCertificates refuses an empty list.
std::shared_ptr<SecKey> SecTrust::copyPublicKey() const { return certificates_[0]->publicKey(); }

std::shared_ptr<SecTrust> SecTrustCreateWithPeerChain(X509* leaf, STACK_OF(X509) * chain,
                                                      const std::string& hostName) {
    SecTrust::Certificates certificates;
    if (leaf) certificates.push_back(SecCertificateCreateWithX509(leaf));
    for (int i = 0; chain && i < sk_X509_num(chain); ++i) {
        X509* certificate = sk_X509_value(chain, i);
        // The leaf's own copy in the chain is skipped so that it is not pushed again as an
        // intermediate.
        if (!certificate || (leaf && X509_cmp(certificate, leaf) == 0)) continue;
        certificates.push_back(SecCertificateCreateWithX509(certificate));
    }
    // With no leaf and no non-null chain certificate the list is empty, and createWithCertificates
    // answers nullptr.
    return SecTrust::createWithCertificates(std::move(certificates), SecPolicy::createSSL(true, hostName));
}
