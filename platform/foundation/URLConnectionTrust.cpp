// The server-trust side of a URL connection: inside the TLS handshake the
// library asks verifyPeer, which builds the trust from the chain the server
// presented and asks the delegate (or the system's evaluation) at once.

#include <openssl/x509_vfy.h>

#include <mutex>

#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLAuthenticationChallenge.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLCredential.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLProtectionSpace.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLConnectionLoader.h"
#include "platform/foundation/URLLoadingErrors.h"
#include "platform/security/SecTrust.h"
#include "platform/security/SecTrustOpenSSL.h"

namespace {

// Answers of a server-trust challenge, read by the connection once the
// delegate method has returned.
class ChallengeSender final : public NSURLAuthenticationChallengeSender {
public:
    // None means no one answered before the sender was closed; verifyPeer treats that as a cancel.
    enum class Answer { None, UseCredential, Default, Cancel };

    void useCredential(const std::shared_ptr<NSURLCredential>& credential,
                       const NSURLAuthenticationChallenge&) override {
        answer(Answer::UseCredential, credential);
    }
    void continueWithoutCredentialForAuthenticationChallenge(const NSURLAuthenticationChallenge&) override {
        answer(Answer::Default, nullptr);
    }
    void cancelAuthenticationChallenge(const NSURLAuthenticationChallenge&) override {
        answer(Answer::Cancel, nullptr);
    }
    // Default handling, continuing without a credential and rejecting the space all come down to
    // the system's evaluation of the trust.
    void performDefaultHandlingForAuthenticationChallenge(const NSURLAuthenticationChallenge&) override {
        answer(Answer::Default, nullptr);
    }
    void rejectProtectionSpaceAndContinueWithChallenge(const NSURLAuthenticationChallenge&) override {
        answer(Answer::Default, nullptr);
    }

    // Later answers are ignored.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    Answer result() const {
        std::lock_guard lock(mutex_);
        return answer_;
    }
    std::shared_ptr<NSURLCredential> credential() const {
        std::lock_guard lock(mutex_);
        return credential_;
    }

private:
    // The first answer wins and close() blocks any later one. The mutex covers delegates that
    // answer from another thread while keeping the challenge.
    void answer(Answer answer, std::shared_ptr<NSURLCredential> credential) {
        std::lock_guard lock(mutex_);
        if (closed_ || answer_ != Answer::None) return;
        answer_ = answer;
        credential_ = std::move(credential);
    }

    mutable std::mutex mutex_;
    bool closed_ = false;
    Answer answer_ = Answer::None;
    std::shared_ptr<NSURLCredential> credential_;
};


}  // namespace

CURLcode URLConnectionLoader::onSSLContext(CURL*, void* context, void* self) {
    auto* ssl = static_cast<SSL_CTX*>(context);
    // SSL_VERIFY_PEER makes the handshake fail when the callback set below returns 0.
    SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    // This callback takes the place of the TLS library's own chain check, so onVerifyPeer decides
    // alone.
    SSL_CTX_set_cert_verify_callback(ssl, &URLConnectionLoader::onVerifyPeer, self);
    // The callback's loader lives as long as the handshake of its own
    // transfer; renegotiating later could call it for another.
    SSL_CTX_set_options(ssl, SSL_OP_NO_RENEGOTIATION);
    return CURLE_OK;
}

int URLConnectionLoader::onVerifyPeer(X509_STORE_CTX* store, void* self) {
    bool trusted = static_cast<URLConnectionLoader*>(self)->verifyPeer(store);
    // The error code set here makes the handshake fail. The reason the delegate gave is kept in
    // trustError_, which transferDidComplete reports ahead of the library's own code.
    if (!trusted) X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return trusted ? 1 : 0;
}

// Runs inside the handshake and asks the delegate synchronously: only an answer given before
// willSendRequestForAuthenticationChallenge returns counts. UseCredential needs a credential built
// on this very trust object, and Default passes only when the evaluation's result is Unspecified
// or Proceed. Any failure leaves trustError_ set for transferDidComplete.
bool URLConnectionLoader::verifyPeer(X509_STORE_CTX* store) {
    lastActivity_ = MonotonicClock::now();
    auto self = shared_from_this();
    auto request = currentRequest();
    const auto& URL = request->URL();
    std::string host = URL && URL->host() ? *URL->host() : std::string();
    auto trust = SecTrustCreateWithPeerChain(X509_STORE_CTX_get0_cert(store), X509_STORE_CTX_get0_untrusted(store), host);
    if (!trust) {
        trustError_ = URLLoadingError(NSURLErrorSecureConnectionFailed, URL);
        return false;
    }
    // Checked after the trust is built, so a cancelled load stops before the delegate is asked.
    if (cancelled_) return false;

    auto sender = std::make_shared<ChallengeSender>();
    // The handshake happens only for https, so a URL without a port uses 443.
    int port = URL->port().value_or(443);
    auto space = std::make_shared<NSURLProtectionSpace>(host, port, "https", std::nullopt,
                                                        NSURLAuthenticationMethodServerTrust, trust);
    auto challenge = std::make_shared<NSURLAuthenticationChallenge>(space, nullptr, 0, nullptr, nullptr, sender);
    auto connection = connection_.lock();
    auto delegate = this->delegate();
    if (delegate && connection) {
        delegate->willSendRequestForAuthenticationChallenge(*connection, challenge);
    } else {
        sender->performDefaultHandlingForAuthenticationChallenge(*challenge);
    }
    // Closing before the result is read means a late answer from a delegate that kept the
    // challenge is ignored.
    sender->close();
    // The delegate may have cancelled the load while it was being asked.
    if (cancelled_) return false;

    switch (sender->result()) {
        case ChallengeSender::Answer::UseCredential: {
            auto credential = sender->credential();
            // The comparison is by object identity, not by content: a credential for an equal but
            // separately created trust is refused.
            if (credential && credential->serverTrust() == trust) {
                // Trusted on this delegate's word only: no other connection may reuse it.
                curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
                return true;
            }
            trustError_ = URLLoadingError(NSURLErrorServerCertificateUntrusted, URL,
                                          Value::dictionary({{NSURLErrorFailingURLPeerTrustErrorKey, Value(trust)}}));
            return false;
        }
        case ChallengeSender::Answer::Default: {
            SecTrustResultType result = trust->evaluate();
            if (result == kSecTrustResultUnspecified || result == kSecTrustResultProceed) return true;
            trustError_ = URLLoadingError(NSURLErrorServerCertificateUntrusted, URL,
                                          Value::dictionary({{NSURLErrorFailingURLPeerTrustErrorKey, Value(trust)}}));
            return false;
        }
        case ChallengeSender::Answer::Cancel:
        // No answer is treated as a cancel.
        case ChallengeSender::Answer::None:
            trustError_ = URLLoadingError(NSURLErrorCancelled, URL);
            return false;
    }
    // Reached only for a value outside the four enumerators.
    return false;
}
