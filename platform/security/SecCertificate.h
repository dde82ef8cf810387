#pragma once
// SecCertificate: one X.509 certificate, as a server presents it in its chain
// or as an application pins it.
//
// Certificates are immutable and shared (std::shared_ptr); they may be used
// from any thread. Two certificates are equal when their DER bytes are.
// Bytes that are not exactly one certificate give nullptr.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"

class SecKey;
struct x509_st;

class SecCertificate final : public NSObject {
public:
    ~SecCertificate() override;

    // A certificate from its DER bytes (a ".cer" file).
    static std::shared_ptr<SecCertificate> createWithData(const NSData& der);
    // Every "CERTIFICATE" PEM block of the text, in order; empty when none.
    static std::vector<std::shared_ptr<SecCertificate>> certificatesWithPEM(std::string_view pem);

    // The DER bytes.
    NSData data() const;
    // A short name for people: the subject's common name, else the first DNS
    // name of the certificate; "" when it has neither.
    std::string subjectSummary() const;
    // The subject's public key; nullptr when the library cannot read it.
    std::shared_ptr<SecKey> publicKey() const;

    bool isEqual(const NSObject& other) const override;
    std::size_t hash() const override;
    std::string description() const override;

private:
    explicit SecCertificate(x509_st* certificate) : certificate_(certificate) {}
    friend std::shared_ptr<SecCertificate> SecCertificateCreateWithX509(x509_st* certificate);
    friend x509_st* SecCertificateGetX509(const SecCertificate& certificate);

    x509_st* certificate_ = nullptr;  // owned reference
};
