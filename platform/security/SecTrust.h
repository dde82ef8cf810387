#pragma once
// SecTrust: whether a chain of certificates (leaf first, as a server presents
// it) is trusted under a policy.
//
// evaluate() builds a path from the leaf through the other certificates to a
// trusted anchor: the system's root certificates (the crypto library's
// default locations, /etc/ssl/certs here), or the anchors given with
// setAnchorCertificates(), which then replace the system roots unless
// setAnchorCertificatesOnly(false) adds them to the roots. It checks
// signatures, validity at the current time and the policy (see SecPolicy).
// The answer is kSecTrustResultUnspecified for a trusted chain and
// kSecTrustResultRecoverableTrustFailure for any refusal.
//
// A trust may be evaluated from any thread; setting anchors is not meant to
// race with evaluation. Inside a TLS handshake, SecTrustOpenSSL.h makes a
// trust from the peer's chain.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"

class SecCertificate;
class SecKey;
class SecPolicy;

enum SecTrustResultType : uint32_t {
    kSecTrustResultInvalid = 0,
    kSecTrustResultProceed = 1,
    kSecTrustResultDeny = 3,
    kSecTrustResultUnspecified = 4,
    kSecTrustResultRecoverableTrustFailure = 5,
    kSecTrustResultFatalTrustFailure = 6,
    kSecTrustResultOtherError = 7,
};

class SecTrust final : public NSObject {
public:
    using Certificates = std::vector<std::shared_ptr<SecCertificate>>;

    // nullptr when there is no certificate, a null one, or no policy.
    static std::shared_ptr<SecTrust> createWithCertificates(Certificates certificates,
                                                            std::shared_ptr<SecPolicy> policy);

    void setAnchorCertificates(Certificates anchors);
    void setAnchorCertificatesOnly(bool anchorsOnly) { anchorsOnly_ = anchorsOnly; }

    // Evaluates afresh on every call; on a refusal `failureReason` (when
    // given) receives the library's description of the first problem found.
    SecTrustResultType evaluate(std::string* failureReason = nullptr) const;

    std::size_t certificateCount() const { return certificates_.size(); }
    // nullptr past the end.
    std::shared_ptr<SecCertificate> certificateAtIndex(std::size_t index) const;
    // The leaf's public key.
    std::shared_ptr<SecKey> copyPublicKey() const;
    const std::shared_ptr<SecPolicy>& policy() const { return policy_; }

private:
    SecTrust(Certificates certificates, std::shared_ptr<SecPolicy> policy)
        : certificates_(std::move(certificates)), policy_(std::move(policy)) {}

    Certificates certificates_;
    std::shared_ptr<SecPolicy> policy_;
    Certificates anchors_;
    bool anchorsOnly_ = true;
};
