#pragma once
// How an OAuth request is signed: a method name that goes into the request
// and a function of the signature base string and the signing key. The two
// providers are stateless and safe from any thread.
#include <string>
#include <string_view>

class OASignatureProviding {
public:
    virtual ~OASignatureProviding() = default;
    virtual std::string name() const = 0;
    virtual std::string signClearText(std::string_view text, std::string_view secret) const = 0;
};

// "HMAC-SHA1": the base64 of the HMAC-SHA1 digest of the text under the key.
class OAHMAC_SHA1SignatureProvider final : public OASignatureProviding {
public:
    std::string name() const override { return "HMAC-SHA1"; }
    std::string signClearText(std::string_view text, std::string_view secret) const override;
};

// "PLAINTEXT": the key itself; only fit for requests sent over TLS.
class OAPlaintextSignatureProvider final : public OASignatureProviding {
public:
    std::string name() const override { return "PLAINTEXT"; }
    std::string signClearText(std::string_view, std::string_view secret) const override {
        return std::string(secret);
    }
};
