/*
 * Gives every delegate call its default body. Calls without a completion handler do nothing. Calls
 * with one answer at once, with the choice that lets the load go on unchanged: default handling
 * for challenges, the proposed redirect request, no new body stream, allow for a response, and the
 * proposed cached response. The task-level challenge call forwards to the session-level one, so
 * overriding the session call alone decides every task's challenges. Each handler is called before
 * returning, so the task's next await is resolved at once.
 */
#include "platform/foundation/NSURLSessionDelegate.h"

#include "platform/foundation/NSURLAuthenticationChallenge.h"
#include "platform/foundation/NSURLProtectionSpace.h"

// ---- What the platform did without each method ----

void NSURLSessionDelegate::didBecomeInvalidWithError(const std::shared_ptr<NSURLSession>&,
                                                     const std::shared_ptr<NSError>&) {}

void NSURLSessionDelegate::didReceiveChallenge(const std::shared_ptr<NSURLSession>&,
                                               const std::shared_ptr<NSURLAuthenticationChallenge>&,
                                               ChallengeHandler completionHandler) {
    // In NSURLSessionTask::answerChallenge this disposition makes the challenge's sender perform
    // its default handling, with the credential ignored.
    completionHandler(NSURLSessionAuthChallengePerformDefaultHandling, nullptr);
}

void NSURLSessionDelegate::didFinishEventsForBackgroundURLSession(const std::shared_ptr<NSURLSession>&) {}

void NSURLSessionDelegate::willPerformHTTPRedirection(const std::shared_ptr<NSURLSession>&,
                                                      const std::shared_ptr<NSURLSessionTask>&,
                                                      const std::shared_ptr<NSHTTPURLResponse>&,
                                                      const std::shared_ptr<NSURLRequest>& request,
                                                      RedirectHandler completionHandler) {
    // Answering with the proposed request makes the task's continuation call followRedirect, which
    // starts the next hop with it; a null answer would instead deliver the redirect response as
    // the task's response.
    completionHandler(request);
}

// The task is dropped here, so a subclass that overrides only the session-level call answers every
// task's challenges with it.
void NSURLSessionDelegate::didReceiveChallenge(const std::shared_ptr<NSURLSession>& session,
                                               const std::shared_ptr<NSURLSessionTask>&,
                                               const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                                               ChallengeHandler completionHandler) {
    // Server trust is a matter of the whole session.
    didReceiveChallenge(session, challenge, std::move(completionHandler));
}

void NSURLSessionDelegate::needNewBodyStream(const std::shared_ptr<NSURLSession>&,
                                             const std::shared_ptr<NSURLSessionTask>&,
                                             BodyStreamHandler completionHandler) {
    // With no stream, startTransfer falls back to the stream already on the request. On a
    // redirect, followRedirect keeps the used stream, and beginHop then fails the task as body
    // stream exhausted.
    completionHandler(nullptr);
}

void NSURLSessionDelegate::didSendBodyData(const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionTask>&,
                                           int64_t, int64_t, int64_t) {}

void NSURLSessionDelegate::didCompleteWithError(const std::shared_ptr<NSURLSession>&,
                                                const std::shared_ptr<NSURLSessionTask>&,
                                                const std::shared_ptr<NSError>&) {}

void NSURLSessionDelegate::didReceiveResponse(const std::shared_ptr<NSURLSession>&,
                                              const std::shared_ptr<NSURLSessionDataTask>&,
                                              const std::shared_ptr<NSURLResponse>&, ResponseHandler completionHandler) {
    // Allow makes the resolved continuation do nothing, so delivery simply goes on with the data
    // events queued behind the response.
    completionHandler(NSURLSessionResponseAllow);
}

void NSURLSessionDelegate::didBecomeDownloadTask(const std::shared_ptr<NSURLSession>&,
                                                 const std::shared_ptr<NSURLSessionDataTask>&,
                                                 const std::shared_ptr<NSURLSessionDownloadTask>&) {}

void NSURLSessionDelegate::didReceiveData(const std::shared_ptr<NSURLSession>&,
                                          const std::shared_ptr<NSURLSessionDataTask>&, const NSData&) {}

void NSURLSessionDelegate::willCacheResponse(const std::shared_ptr<NSURLSession>&,
                                             const std::shared_ptr<NSURLSessionDataTask>&,
                                             const std::shared_ptr<NSCachedURLResponse>& proposedResponse,
                                             CacheHandler completionHandler) {
    // Passing the proposal on makes handleDone store it in the configuration's URL cache under the
    // current request before the task finishes.
    completionHandler(proposedResponse);
}

void NSURLSessionDelegate::didFinishDownloadingToURL(const std::shared_ptr<NSURLSession>&,
                                                     const std::shared_ptr<NSURLSessionDownloadTask>&,
                                                     const std::shared_ptr<NSURL>&) {}

void NSURLSessionDelegate::didWriteData(const std::shared_ptr<NSURLSession>&,
                                        const std::shared_ptr<NSURLSessionDownloadTask>&, int64_t, int64_t, int64_t) {}

void NSURLSessionDelegate::didResumeAtOffset(const std::shared_ptr<NSURLSession>&,
                                             const std::shared_ptr<NSURLSessionDownloadTask>&, int64_t, int64_t) {}
