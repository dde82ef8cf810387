#pragma once
// NSURLAuthenticationChallenge: a question a URL connection puts to its
// delegate before it goes on: here, whether to trust the server's TLS
// certificate chain (a protection space of NSURLAuthenticationMethodServerTrust).
//
// The delegate answers through the challenge's sender, exactly once:
// useCredential (with credentialForTrust of the space's trust, to accept),
// continueWithoutCredential or performDefaultHandling (the system's own
// evaluation: system roots and the request's host name), or cancel (the
// connection fails with NSURLErrorCancelled). The connection asks during the
// TLS handshake and needs the answer before the delegate method returns; a
// challenge still unanswered then counts as cancelled. Answers after the
// first, or after the delegate method returned, are ignored.

#include <cstddef>
#include <memory>

#include "platform/foundation/NSObject.h"

class NSError;
class NSURLAuthenticationChallenge;
class NSURLCredential;
class NSURLProtectionSpace;
class NSURLResponse;

// Who receives the answer to a challenge (the connection that asked).
class NSURLAuthenticationChallengeSender {
public:
    virtual ~NSURLAuthenticationChallengeSender() = default;

    virtual void useCredential(const std::shared_ptr<NSURLCredential>& credential,
                               const NSURLAuthenticationChallenge& challenge) = 0;
    virtual void continueWithoutCredentialForAuthenticationChallenge(const NSURLAuthenticationChallenge& challenge) = 0;
    virtual void cancelAuthenticationChallenge(const NSURLAuthenticationChallenge& challenge) = 0;
    virtual void performDefaultHandlingForAuthenticationChallenge(const NSURLAuthenticationChallenge& challenge) = 0;
    virtual void rejectProtectionSpaceAndContinueWithChallenge(const NSURLAuthenticationChallenge& challenge) = 0;
};

class NSURLAuthenticationChallenge final : public NSObject {
public:
    NSURLAuthenticationChallenge(std::shared_ptr<NSURLProtectionSpace> protectionSpace,
                                 std::shared_ptr<NSURLCredential> proposedCredential, std::size_t previousFailureCount,
                                 std::shared_ptr<NSURLResponse> failureResponse, std::shared_ptr<NSError> error,
                                 std::shared_ptr<NSURLAuthenticationChallengeSender> sender);

    const std::shared_ptr<NSURLProtectionSpace>& protectionSpace() const { return protectionSpace_; }
    const std::shared_ptr<NSURLCredential>& proposedCredential() const { return proposedCredential_; }
    std::size_t previousFailureCount() const { return previousFailureCount_; }
    const std::shared_ptr<NSURLResponse>& failureResponse() const { return failureResponse_; }
    const std::shared_ptr<NSError>& error() const { return error_; }
    const std::shared_ptr<NSURLAuthenticationChallengeSender>& sender() const { return sender_; }

private:
    std::shared_ptr<NSURLProtectionSpace> protectionSpace_;
    std::shared_ptr<NSURLCredential> proposedCredential_;
    std::size_t previousFailureCount_ = 0;
    std::shared_ptr<NSURLResponse> failureResponse_;
    std::shared_ptr<NSError> error_;
    std::shared_ptr<NSURLAuthenticationChallengeSender> sender_;
};
