#pragma once
// An HTTP request signed with OAuth 1.0: it carries the consumer, the token,
// a realm and a signature provider, and prepare() builds the signature base
// string from the request as it stands, signs it and sets "Authorization".
//
// prepare() runs once: later calls, and changes made after it, sign nothing
// again. With "X-Verify-Credentials-Authorization" already set the
// signature is computed but no "Authorization" is set (the caller hands the
// signed values to a delegated check). Secrets take part only in the signing
// key and are never logged. Used on one thread (the main thread).
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/NSURLRequest.h"
#include "sharing/OAConsumer.h"
#include "sharing/OASignatureProviding.h"
#include "sharing/OAToken.h"

class OAMutableURLRequest final : public NSMutableURLRequest {
public:
    // Cache policy NSURLRequestReloadIgnoringLocalCacheData and a 10 s
    // time-out. A nil token is an empty one, a nil provider HMAC-SHA1; the
    // timestamp is now and the nonce a fresh UUID.
    OAMutableURLRequest(std::shared_ptr<NSURL> URL, std::shared_ptr<OAConsumer> consumer,
                        std::shared_ptr<OAToken> token, std::string realm,
                        std::shared_ptr<OASignatureProviding> signatureProvider);
    // The same with a given nonce and timestamp (replies to a known clock).
    OAMutableURLRequest(std::shared_ptr<NSURL> URL, std::shared_ptr<OAConsumer> consumer,
                        std::shared_ptr<OAToken> token, std::string realm,
                        std::shared_ptr<OASignatureProviding> signatureProvider, std::string nonce,
                        std::string timestamp);

    // An extra "oauth_..." parameter, signed and sent in the header (the
    // verifier of a three-legged exchange, a callback URL).
    void setOAuthParameterName(std::string name, std::string value);
    void prepare();

    const std::string& signature() const { return signature_; }
    const std::string& nonce() const { return nonce_; }
    const std::string& timestamp() const { return timestamp_; }
    bool didPrepare() const { return didPrepare_; }
    const std::shared_ptr<OAConsumer>& consumer() const { return consumer_; }
    const std::shared_ptr<OAToken>& token() const { return token_; }

    // The text that prepare() signs, for the request as it stands now.
    std::string signatureBaseString() const;

private:
    std::string tokenKey() const;

    std::shared_ptr<OAConsumer> consumer_;
    std::shared_ptr<OAToken> token_;
    std::string realm_;
    std::string signature_;
    std::shared_ptr<OASignatureProviding> signatureProvider_;
    std::string nonce_;
    std::string timestamp_;
    std::map<std::string, std::string> extraOAuthParameters_;  // sorted by name
    bool didPrepare_ = false;
};
