#pragma once
// NKSecurityPolicy: decides whether a server's TLS trust is accepted when a
// connection meets a server-trust challenge. The default policy accepts
// exactly what the platform's trust evaluation accepts; a pinning policy also
// requires the server's certificates (or their public keys) to be among the
// pinned ones, and never accepts a chain the platform refuses.
//
// Configure a policy once, then evaluate it from any thread (the network
// thread does); evaluation reads the policy and changes nothing. Pinned data
// that is not a DER certificate never matches and yields no public key.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"

class SecKey;
class SecTrust;

enum NKSSLPinningMode : unsigned long {
    NKSSLPinningModeNone = 0,
    NKSSLPinningModePublicKey = 1,
    NKSSLPinningModeCertificate = 2,
};

class NKSecurityPolicy : public NSObject {
public:
    NKSecurityPolicy() = default;

    // The DER data of every ".cer" resource at the top of the application
    // bundle, read once, in file-name order.
    static const std::vector<NSData>& defaultPinnedCertificates();
    // Mode None: accepts what the platform accepts.
    static std::shared_ptr<NKSecurityPolicy> defaultPolicy();
    // The given mode, validatesDomainName on, pinned to defaultPinnedCertificates().
    static std::shared_ptr<NKSecurityPolicy> policyWithPinningMode(NKSSLPinningMode mode);

    NKSSLPinningMode SSLPinningMode() const { return SSLPinningMode_; }
    void setSSLPinningMode(NKSSLPinningMode mode) { SSLPinningMode_ = mode; }
    bool allowInvalidCertificates() const { return allowInvalidCertificates_; }
    void setAllowInvalidCertificates(bool allow) { allowInvalidCertificates_ = allow; }
    bool validatesCertificateChain() const { return validatesCertificateChain_; }
    void setValidatesCertificateChain(bool validates) { validatesCertificateChain_ = validates; }
    // Stored for callers; the evaluation leaves host names to the platform's
    // trust evaluation, whose SSL policy already checks them.
    bool validatesDomainName() const { return validatesDomainName_; }
    void setValidatesDomainName(bool validates) { validatesDomainName_ = validates; }

    // nullopt is no pinned set at all (nil), as opposed to an empty one.
    const std::optional<std::vector<NSData>>& pinnedCertificates() const { return pinnedCertificates_; }
    // Stores the certificates and recomputes pinnedPublicKeys (observable
    // under "pinnedPublicKeys", which depends on "pinnedCertificates").
    void setPinnedCertificates(std::optional<std::vector<NSData>> certificates);
    const std::optional<std::vector<std::shared_ptr<SecKey>>>& pinnedPublicKeys() const { return pinnedPublicKeys_; }

    bool evaluateServerTrust(const std::shared_ptr<SecTrust>& serverTrust) const;
    // `domain` may be empty; see validatesDomainName().
    bool evaluateServerTrust(const std::shared_ptr<SecTrust>& serverTrust, const std::string& domain) const;

    Value valueForKey(const std::string& key) const override;
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const override;

private:
    NKSSLPinningMode SSLPinningMode_ = NKSSLPinningModeNone;
    bool allowInvalidCertificates_ = false;
    bool validatesCertificateChain_ = true;
    bool validatesDomainName_ = false;
    std::optional<std::vector<NSData>> pinnedCertificates_;
    std::optional<std::vector<std::shared_ptr<SecKey>>> pinnedPublicKeys_;
};

