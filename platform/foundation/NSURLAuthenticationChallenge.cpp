/*
 * Stores the challenge's protection space, proposed credential, failure count, failure response,
 * error and answering sender; the fields are read back through const accessors only.
 */
#include "platform/foundation/NSURLAuthenticationChallenge.h"

NSURLAuthenticationChallenge::NSURLAuthenticationChallenge(
    std::shared_ptr<NSURLProtectionSpace> protectionSpace, std::shared_ptr<NSURLCredential> proposedCredential,
    std::size_t previousFailureCount, std::shared_ptr<NSURLResponse> failureResponse, std::shared_ptr<NSError> error,
    std::shared_ptr<NSURLAuthenticationChallengeSender> sender)
    : protectionSpace_(std::move(protectionSpace)),
      proposedCredential_(std::move(proposedCredential)),
      previousFailureCount_(previousFailureCount),
      failureResponse_(std::move(failureResponse)),
      error_(std::move(error)),
      sender_(std::move(sender)) {}
