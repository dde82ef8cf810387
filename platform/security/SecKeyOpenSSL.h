#pragma once
// Internal to platform/security (and the URL loading that verifies peers):
// the crypto library's key object behind a SecKey.

#include <openssl/evp.h>

#include <memory>

#include "platform/security/SecKey.h"

// Wraps `key`, taking over its reference; nullptr for a null key.
std::shared_ptr<SecKey> SecKeyCreateWithEVPKey(EVP_PKEY* key, bool isPrivate);
// The key object, still owned by the SecKey.
EVP_PKEY* SecKeyGetEVPKey(const SecKey& key);
