#pragma once
// Internal to URL sessions: one hop of a task (its request, or a redirect
// the delegate chose to follow) loaded by an NSURLConnection on the network
// thread. It is that connection's delegate and only passes the news on to
// its task as events (NSURLSessionTask.h); it never follows a redirect
// itself, so the session's delegate decides each one, and never lets the
// engine store into the URL cache, so the session's configuration decides.
//
// start() and cancel() are safe from any thread; the connection's calls
// come on the network thread. The task is held weakly and may be changed
// (retarget) when a data task becomes a download task.

#include <memory>
#include <mutex>

#include "platform/foundation/NSURLConnectionDelegate.h"

class NSCachedURLResponse;
class NSRunLoop;
class NSURLSessionTask;

class URLSessionTransfer final : public NSURLConnectionDelegate, public std::enable_shared_from_this<URLSessionTransfer> {
public:
    URLSessionTransfer(std::weak_ptr<NSURLSessionTask> task, unsigned hop) : task_(std::move(task)), hop_(hop) {}

    void start(const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSRunLoop>& loop);
    void cancel();
    void retarget(std::weak_ptr<NSURLSessionTask> task);

    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection, std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) override;
    void willSendRequestForAuthenticationChallenge(
        NSURLConnection& connection, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override;
    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override;
    void didReceiveData(NSURLConnection& connection, const NSData& data) override;
    void didSendBodyData(NSURLConnection& connection, int64_t bytesWritten, int64_t totalBytesWritten,
                         int64_t totalBytesExpectedToWrite) override;
    std::shared_ptr<NSCachedURLResponse> willCacheResponse(NSURLConnection& connection,
                                                           std::shared_ptr<NSCachedURLResponse> cachedResponse) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;
    void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error) override;

private:
    std::shared_ptr<NSURLSessionTask> task() const;

    mutable std::mutex mutex_;
    std::weak_ptr<NSURLSessionTask> task_;
    std::shared_ptr<NSURLConnection> connection_;
    bool cancelled_ = false;
    const unsigned hop_;
    // Network thread only.
    std::shared_ptr<NSURLRequest> proposedRedirect_;
    std::shared_ptr<NSCachedURLResponse> cacheProposal_;
};
