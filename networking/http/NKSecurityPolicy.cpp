/*
 * Decides whether a server trust is accepted. A trust must first pass the platform's evaluation;
 * then the pinning mode is applied. Certificate pinning compares the raw certificate data, and
 * public-key pinning compares the keys taken from each certificate. The public keys are worked out
 * once, in setPinnedCertificates, so they follow the pinned certificates. The certificates bundled
 * as "cer" resources are loaded once and kept for the process's life.
 */
#include "networking/http/NKSecurityPolicy.h"

#include <algorithm>

#include "networking/http/NKHostEnvironment.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Value.h"
#include "platform/security/SecCertificate.h"
#include "platform/security/SecKey.h"
#include "platform/security/SecPolicy.h"
#include "platform/security/SecTrust.h"

namespace {

// The public key of one certificate, read through a trust of that certificate
// alone under the basic X.509 policy; nullptr for data that is no certificate.
std::shared_ptr<SecKey> publicKeyOfCertificate(const std::shared_ptr<SecCertificate>& certificate,
                                               const std::shared_ptr<SecPolicy>& policy) {
    if (!certificate) return nullptr;
    auto trust = SecTrust::createWithCertificates({certificate}, policy);
    if (!trust) return nullptr;
    trust->evaluate();  // its answer does not matter: only the key is wanted
    return trust->copyPublicKey();
}

bool containsKey(const std::vector<std::shared_ptr<SecKey>>& keys, const std::shared_ptr<SecKey>& key) {
    // Null pinned entries are skipped. The key passed in comes only from serverKeys, which holds
    // only non-null keys.
    return std::any_of(keys.begin(), keys.end(), [&](const auto& pinned) { return pinned && pinned->isEqual(*key); });
}

}  // namespace

const std::vector<NSData>& NKSecurityPolicy::defaultPinnedCertificates() {
    // Never destroyed: trust is evaluated on the network thread, which may still run while the process exits.
    static dispatch_once_t once;
    static std::vector<NSData>* certificates = nullptr;
    // Loads every readable "cer" resource once; files that cannot be read are skipped.
    dispatch_once(&once, [] {
        certificates = new std::vector<NSData>;
        for (const auto& path : NKHostEnvironment::pathsForResourcesOfType("cer"))
            if (auto data = NSData::dataWithContentsOfFile(path)) certificates->push_back(std::move(*data));
    });
    return *certificates;
}

std::shared_ptr<NKSecurityPolicy> NKSecurityPolicy::defaultPolicy() {
    // No pinning, no pinned certificates, and every other setting left at its default.
    auto policy = std::make_shared<NKSecurityPolicy>();
    policy->setSSLPinningMode(NKSSLPinningModeNone);
    return policy;
}

std::shared_ptr<NKSecurityPolicy> NKSecurityPolicy::policyWithPinningMode(NKSSLPinningMode mode) {
    auto policy = std::make_shared<NKSecurityPolicy>();
    policy->setSSLPinningMode(mode);
    // Pinning policies also check the domain name and start from the bundled certificates.
    policy->setValidatesDomainName(true);
    policy->setPinnedCertificates(defaultPinnedCertificates());
    return policy;
}

void NKSecurityPolicy::setPinnedCertificates(std::optional<std::vector<NSData>> certificates) {
    willChangeValueForKey("pinnedCertificates");
    pinnedCertificates_ = std::move(certificates);
    // With no certificates there are no pinned keys either, so public-key pinning then rejects
    // every trust.
    if (!pinnedCertificates_) {
        pinnedPublicKeys_.reset();
    } else {
        auto policy = SecPolicy::createBasicX509();
        std::vector<std::shared_ptr<SecKey>> keys;
        // Certificates that yield no key are dropped, so the key list can be shorter than the
        // certificate list.
        for (const auto& data : *pinnedCertificates_)
            if (auto key = publicKeyOfCertificate(SecCertificate::createWithData(data), policy))
                keys.push_back(std::move(key));
        pinnedPublicKeys_ = std::move(keys);
    }
    didChangeValueForKey("pinnedCertificates");
}

bool NKSecurityPolicy::evaluateServerTrust(const std::shared_ptr<SecTrust>& serverTrust) const {
    return evaluateServerTrust(serverTrust, std::string());
}

bool NKSecurityPolicy::evaluateServerTrust(const std::shared_ptr<SecTrust>& serverTrust,
                                           const std::string& /*domain*/) const {
    // Checked before the null test, so this combination accepts even a null trust.
    if (SSLPinningMode_ == NKSSLPinningModeNone && allowInvalidCertificates_) return true;
    if (!serverTrust) return false;

    // The pinning modes narrow what the platform accepts; they never widen it.
    const SecTrustResultType result = serverTrust->evaluate();
    // Only these two platform results count as trusted; any other result fails before pinning is
    // looked at.
    if (result != kSecTrustResultUnspecified && result != kSecTrustResultProceed) return false;

    std::vector<std::shared_ptr<SecCertificate>> serverCertificates;
    for (std::size_t index = 0; index < serverTrust->certificateCount(); ++index)
        serverCertificates.push_back(serverTrust->certificateAtIndex(index));

    switch (SSLPinningMode_) {
    case NKSSLPinningModeNone:
        return true;
    case NKSSLPinningModeCertificate: {
        if (!pinnedCertificates_ || serverCertificates.empty()) return false;
        auto pinned = [&](const std::shared_ptr<SecCertificate>& certificate) {
            const NSData data = certificate->data();
            return std::find(pinnedCertificates_->begin(), pinnedCertificates_->end(), data) !=
                   pinnedCertificates_->end();
        };
        // Without chain validation, only the trust's first certificate has to be pinned.
        if (!validatesCertificateChain_) return pinned(serverCertificates.front());
        const auto matches = std::count_if(serverCertificates.begin(), serverCertificates.end(), pinned);
        // With chain validation, every certificate must be pinned: of 3 certificates, 2 pinned
        // gives false.
        return matches > 0 && static_cast<std::size_t>(matches) == serverCertificates.size();
    }
    case NKSSLPinningModePublicKey: {
        if (!pinnedPublicKeys_) return false;
        auto policy = SecPolicy::createBasicX509();
        std::vector<std::shared_ptr<SecKey>> serverKeys;
        for (const auto& certificate : serverCertificates)
            if (auto key = publicKeyOfCertificate(certificate, policy)) serverKeys.push_back(std::move(key));
        // Without chain validation, only the first extracted key is checked.
        if (!validatesCertificateChain_ && !serverKeys.empty()) serverKeys.resize(1);
        std::size_t matches = 0;
        for (const auto& key : serverKeys)
            if (containsKey(*pinnedPublicKeys_, key)) ++matches;
        if (matches == 0) return false;
        // With chain validation, the matches must equal the number of certificates. Example: 3
        // certificates whose keys are all pinned give 3 == 3, which is true.
        return validatesCertificateChain_ ? matches == serverCertificates.size() : true;
    }
    }
    // Reached only for a mode value outside the three handled above.
    return false;
}

Value NKSecurityPolicy::valueForKey(const std::string& key) const {
    if (key == "pinnedCertificates") {
        if (!pinnedCertificates_) return Value();
        Value::Array certificates(pinnedCertificates_->begin(), pinnedCertificates_->end());
        return Value(std::move(certificates));
    }
    if (key == "pinnedPublicKeys") {
        if (!pinnedPublicKeys_) return Value();
        Value::Array keys;
        // Each key goes into the array as a Value holding the key object.
        for (const auto& publicKey : *pinnedPublicKeys_) keys.emplace_back(publicKey);
        return Value(std::move(keys));
    }
    return NSObject::valueForKey(key);
}

std::vector<std::string> NKSecurityPolicy::keyPathsForValuesAffectingValueForKey(const std::string& key) const {
    // Observers of pinnedPublicKeys are told whenever setPinnedCertificates signals a change.
    if (key == "pinnedPublicKeys") return {"pinnedCertificates"};
    return NSObject::keyPathsForValuesAffectingValueForKey(key);
}
