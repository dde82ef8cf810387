#pragma once
// The crypto library's side of certificates and trusts, for code that meets
// certificates inside a TLS handshake (URL loading's verify callback) and for
// the security library itself. Public headers stay free of the library.

#include <openssl/x509.h>

#include <memory>
#include <string>

#include "platform/security/SecCertificate.h"
#include "platform/security/SecTrust.h"

// Wraps `certificate`, taking a reference of its own (the caller keeps its
// reference); nullptr for a null certificate.
std::shared_ptr<SecCertificate> SecCertificateCreateWithX509(X509* certificate);
// The certificate object, still owned by the SecCertificate.
X509* SecCertificateGetX509(const SecCertificate& certificate);

// A trust over the chain a server presented, with the SSL server policy for
// `hostName` (no host check when empty). `leaf` may be null, in which case the
// chain's first certificate is the leaf; copies of the leaf inside `chain` are
// skipped, so the verify context's certificate and its untrusted chain can be
// passed as they are. nullptr when there is no leaf.
std::shared_ptr<SecTrust> SecTrustCreateWithPeerChain(X509* leaf, STACK_OF(X509) * chain,
                                                      const std::string& hostName);
