#pragma once
// NSURLSessionDelegate: what a URL session tells, and asks, its delegate:
// the session's, its tasks', its data tasks' and its download tasks' calls in
// one class. Every method has a default body that does what the platform did
// for a delegate without that method; override the ones of interest.
//
// All calls come as operations on the session's delegate queue, one at a
// time for one session, in the order the guarantees of NSURLSession.h give.
// A call that takes a completion handler waits for its answer: the task's
// later calls come only after the handler has been called (from any thread,
// at any later time; calls after the first are ignored). Tasks made with a
// completion handler get only the challenge and redirect calls.

#include <cstdint>
#include <functional>
#include <memory>

class NSCachedURLResponse;
class NSData;
class NSError;
class NSHTTPURLResponse;
class NSInputStream;
class NSURL;
class NSURLAuthenticationChallenge;
class NSURLCredential;
class NSURLRequest;
class NSURLResponse;
class NSURLSession;
class NSURLSessionDataTask;
class NSURLSessionDownloadTask;
class NSURLSessionTask;

enum NSURLSessionAuthChallengeDisposition : long {
    NSURLSessionAuthChallengeUseCredential = 0,
    NSURLSessionAuthChallengePerformDefaultHandling = 1,
    NSURLSessionAuthChallengeCancelAuthenticationChallenge = 2,
    NSURLSessionAuthChallengeRejectProtectionSpace = 3,
};

enum NSURLSessionResponseDisposition : long {
    NSURLSessionResponseCancel = 0,
    NSURLSessionResponseAllow = 1,
    NSURLSessionResponseBecomeDownload = 2,
};

class NSURLSessionDelegate {
public:
    using ChallengeHandler =
        std::function<void(NSURLSessionAuthChallengeDisposition, const std::shared_ptr<NSURLCredential>&)>;
    using RedirectHandler = std::function<void(const std::shared_ptr<NSURLRequest>&)>;
    using BodyStreamHandler = std::function<void(const std::shared_ptr<NSInputStream>&)>;
    using ResponseHandler = std::function<void(NSURLSessionResponseDisposition)>;
    using CacheHandler = std::function<void(const std::shared_ptr<NSCachedURLResponse>&)>;

    virtual ~NSURLSessionDelegate() = default;

    // ---- The session ----

    // The last call the session makes; `error` is null after an orderly end.
    virtual void didBecomeInvalidWithError(const std::shared_ptr<NSURLSession>& session,
                                           const std::shared_ptr<NSError>& error);
    // A server-trust challenge (asked through the task call below by
    // default). Default: the system's own evaluation.
    virtual void didReceiveChallenge(const std::shared_ptr<NSURLSession>& session,
                                     const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                                     ChallengeHandler completionHandler);
    // Never called: sessions here run in the foreground only.
    virtual void didFinishEventsForBackgroundURLSession(const std::shared_ptr<NSURLSession>& session);

    // ---- Tasks ----

    // Before a redirect is followed, with the request the session proposes
    // (the method and the header fields already adjusted). Answer it to
    // follow, another request to follow that instead, or null to take the
    // redirect response as the task's response. Default: follow.
    virtual void willPerformHTTPRedirection(const std::shared_ptr<NSURLSession>& session,
                                            const std::shared_ptr<NSURLSessionTask>& task,
                                            const std::shared_ptr<NSHTTPURLResponse>& response,
                                            const std::shared_ptr<NSURLRequest>& request,
                                            RedirectHandler completionHandler);
    // During the TLS handshake of each new server connection of the task; the
    // handshake waits for the answer, up to the request's time-out. Default:
    // the session call above.
    virtual void didReceiveChallenge(const std::shared_ptr<NSURLSession>& session,
                                     const std::shared_ptr<NSURLSessionTask>& task,
                                     const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                                     ChallengeHandler completionHandler);
    // A streamed upload needs its body stream (when it starts, and again
    // before a redirect that keeps the body). Default: none.
    virtual void needNewBodyStream(const std::shared_ptr<NSURLSession>& session,
                                   const std::shared_ptr<NSURLSessionTask>& task, BodyStreamHandler completionHandler);
    virtual void didSendBodyData(const std::shared_ptr<NSURLSession>& session,
                                 const std::shared_ptr<NSURLSessionTask>& task, int64_t bytesSent,
                                 int64_t totalBytesSent, int64_t totalBytesExpectedToSend);
    // The last call about a task; `error` is null on success.
    virtual void didCompleteWithError(const std::shared_ptr<NSURLSession>& session,
                                      const std::shared_ptr<NSURLSessionTask>& task,
                                      const std::shared_ptr<NSError>& error);

    // ---- Data tasks ----

    // Default: allow.
    virtual void didReceiveResponse(const std::shared_ptr<NSURLSession>& session,
                                    const std::shared_ptr<NSURLSessionDataTask>& dataTask,
                                    const std::shared_ptr<NSURLResponse>& response, ResponseHandler completionHandler);
    // After a "become download" answer: the data task ends here without a
    // completion of its own; the download task goes on with the same load.
    virtual void didBecomeDownloadTask(const std::shared_ptr<NSURLSession>& session,
                                       const std::shared_ptr<NSURLSessionDataTask>& dataTask,
                                       const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask);
    virtual void didReceiveData(const std::shared_ptr<NSURLSession>& session,
                                const std::shared_ptr<NSURLSessionDataTask>& dataTask, const NSData& data);
    // Before a response is stored in the configuration's URL cache. Default:
    // store the proposal; null stores nothing.
    virtual void willCacheResponse(const std::shared_ptr<NSURLSession>& session,
                                   const std::shared_ptr<NSURLSessionDataTask>& dataTask,
                                   const std::shared_ptr<NSCachedURLResponse>& proposedResponse,
                                   CacheHandler completionHandler);

    // ---- Download tasks ----

    // The body is complete in the file at `location`; move it before
    // returning, it is removed afterwards.
    virtual void didFinishDownloadingToURL(const std::shared_ptr<NSURLSession>& session,
                                           const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask,
                                           const std::shared_ptr<NSURL>& location);
    virtual void didWriteData(const std::shared_ptr<NSURLSession>& session,
                              const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask, int64_t bytesWritten,
                              int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite);
    // A download made from resume data got its answer: it goes on at
    // `fileOffset` (0 when the server sent the whole body again).
    virtual void didResumeAtOffset(const std::shared_ptr<NSURLSession>& session,
                                   const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask, int64_t fileOffset,
                                   int64_t expectedTotalBytes);
};
