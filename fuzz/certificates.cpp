// links: platform_security
// Certificates and public keys as files and servers hand them over: the first
// byte chooses the form (DER certificate, PEM certificates, PEM public key,
// DER SubjectPublicKeyInfo), the rest are the bytes. What reads is read
// through every accessor, and its own bytes must read back to an equal object.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "platform/security/SecCertificate.h"
#include "platform/security/SecKey.h"

namespace {

void checkKey(const std::shared_ptr<SecKey>& key) {
    if (!key) return;
    (void)key->isRSA();
    (void)key->blockSize();
    const auto fromInfo = SecKey::createWithSubjectPublicKeyInfo(key->subjectPublicKeyInfo());
    fuzzCheck(fromInfo && fromInfo->isEqual(*key->publicKey()), "a key's SubjectPublicKeyInfo reads back to it");
    const auto fromPEM = SecKey::createWithPublicKeyPEM(key->publicKeyPEM());
    fuzzCheck(fromPEM && fromPEM->isEqual(*key->publicKey()), "a key's PEM reads back to it");
}

void checkCertificate(const std::shared_ptr<SecCertificate>& certificate) {
    if (!certificate) return;
    (void)certificate->subjectSummary();
    (void)certificate->description();
    const auto reread = SecCertificate::createWithData(certificate->data());
    fuzzCheck(reread && reread->isEqual(*certificate) && reread->hash() == certificate->hash(),
              "a certificate's DER reads back to an equal certificate");
    checkKey(certificate->publicKey());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t form = input.takeByte() % 4;
    const std::string_view bytes = input.rest();
    switch (form) {
    case 0: checkCertificate(SecCertificate::createWithData(NSData(bytes.data(), bytes.size()))); break;
    case 1:
        for (const auto& certificate : SecCertificate::certificatesWithPEM(bytes)) checkCertificate(certificate);
        break;
    case 2: checkKey(SecKey::createWithPublicKeyPEM(bytes)); break;
    default: checkKey(SecKey::createWithSubjectPublicKeyInfo(NSData(bytes.data(), bytes.size()))); break;
    }
    return 0;
}
