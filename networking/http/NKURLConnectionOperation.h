#pragma once
// NKURLConnectionOperation: one HTTP exchange as a concurrent NSOperation.
//
// Threads and order:
// 1. Every connection and output stream of every operation lives on the one
//    process-wide network thread "Netkit" (networkRequestThread()), which
//    runs its run loop for ever; start, cancel and pause hop onto it without
//    waiting, in runLoopModes().
// 2. The body is written into outputStream() (memory by default) as it
//    arrives; responseData() is taken from a memory stream when loading ends.
// 3. The operation becomes Finished exactly once: after loading ends, fails,
//    or is cancelled (error -999 in NSURLErrorDomain with the request URL).
//    A failed or zero-length write of the body also ends it with an error,
//    never with a truncated success.
// 4. The completion block runs once, on completionQueue() (the main queue
//    when none is set) inside completionGroup() (a shared default group when
//    none is set); it is released afterwards.
// 5. A body written to memory (the default) may be at most
//    maximumResponseLength() bytes: a longer one, announced or not, ends the
//    operation as soon as it passes the limit, with
//    NSURLErrorDataLengthExceedsMaximum, and what had arrived is let go.
//    Bodies written to a file are not limited.
// 6. "com.vessamont.networking.operation.start" and ".finish" are posted on
//    the main queue with the operation as object; progress blocks run there
//    too, each just after totalBytesRead() has grown by its chunk (without a
//    download-progress block the total grows as the body arrives).
// 7. setShouldExecuteAsBackgroundTaskWithExpirationHandler() holds a
//    background task of the application for the operation, so that it may
//    go on while the application is in the background. When the application
//    expires the task (on the main thread), the caller's handler runs, then
//    the operation is cancelled and the task ended; an operation that goes
//    away first ends its task then.
// Members are safe from any thread; one recursive lock per operation guards
// the state machine and the lazy values. Objects are made with make_shared.
// Archiving pauses the operation first (see encodeWithCoder()).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSOperation.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/NSURLConnectionDelegate.h"
#include "platform/foundation/URLResponseLimit.h"
#include "platform/foundation/Value.h"

class NKSecurityPolicy;
class NSCachedURLResponse;
class NSInputStream;
class NSOutputStream;
class NSThread;
class NSURLConnection;
class NSURLCredential;
class NSURLRequest;
class NSURLResponse;

inline constexpr const char* NKNetworkingOperationDidStartNotification = "com.vessamont.networking.operation.start";
inline constexpr const char* NKNetworkingOperationDidFinishNotification = "com.vessamont.networking.operation.finish";

enum NKOperationState : int32_t {
    NKOperationPausedState = -1,
    NKOperationReadyState = 1,
    NKOperationExecutingState = 2,
    NKOperationFinishedState = 3,
};

class NKURLConnectionOperation : public NSOperation, public NSURLConnectionDelegate, public NSCoding {
public:
    using ProgressBlock = std::function<void(uint64_t bytes, int64_t totalBytes, int64_t totalBytesExpected)>;
    using AuthenticationChallengeBlock =
        std::function<void(NSURLConnection& connection, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge)>;
    using CacheResponseBlock = std::function<std::shared_ptr<NSCachedURLResponse>(
        NSURLConnection& connection, const std::shared_ptr<NSCachedURLResponse>& cachedResponse)>;
    using RedirectResponseBlock = std::function<std::shared_ptr<NSURLRequest>(
        NSURLConnection& connection, const std::shared_ptr<NSURLRequest>& request,
        const std::shared_ptr<NSURLResponse>& redirectResponse)>;
    using BatchProgressBlock = std::function<void(std::size_t numberOfFinishedOperations, std::size_t totalNumberOfOperations)>;
    using BatchCompletionBlock = std::function<void(const std::vector<std::shared_ptr<NKURLConnectionOperation>>& operations)>;

    explicit NKURLConnectionOperation(std::shared_ptr<NSURLRequest> request);
    ~NKURLConnectionOperation() override;

    // The network thread, started on first use.
    static std::shared_ptr<NSThread> networkRequestThread();
    // The operations to enqueue: the given ones, then one that runs
    // `completion` on the main queue after every operation has finished and
    // its own completion and `progress` (finished count, total) have run.
    static std::vector<std::shared_ptr<NSOperation>> batchOfRequestOperations(
        const std::vector<std::shared_ptr<NKURLConnectionOperation>>& operations, BatchProgressBlock progress,
        BatchCompletionBlock completion);

    // ---- NSOperation ----
    void start() override;
    void cancel() override;
    bool isReady() const override;
    bool isExecuting() const override;
    bool isFinished() const override;
    bool isConcurrent() const override { return true; }
    bool isPaused() const;
    // Paused operations stop their connection and keep what was received;
    // resume() starts them again with the (possibly changed) request.
    virtual void pause();
    void resume();
    NKOperationState state() const { return static_cast<NKOperationState>(state_.load()); }

    // ---- What was asked and what came back ----
    std::shared_ptr<NSURLRequest> request() const;
    std::shared_ptr<NSURLResponse> response() const;
    // The transport or cancellation error; subclasses add their own.
    virtual std::shared_ptr<NSError> error() const;
    std::optional<NSData> responseData() const;
    // The body as text in responseStringEncoding(); nullopt before the end.
    std::optional<std::string> responseString();
    // The response's character set, else UTF-8; 0 without a response.
    NSStringEncoding responseStringEncoding();
    int64_t totalBytesRead() const;

    // ---- Configuration ----
    std::set<std::string> runLoopModes() const;
    void setRunLoopModes(std::set<std::string> modes);
    bool shouldUseCredentialStorage() const { return shouldUseCredentialStorage_; }
    void setShouldUseCredentialStorage(bool use) { shouldUseCredentialStorage_ = use; }
    std::shared_ptr<NSURLCredential> credential() const;
    void setCredential(std::shared_ptr<NSURLCredential> credential);
    std::shared_ptr<NKSecurityPolicy> securityPolicy() const;
    void setSecurityPolicy(std::shared_ptr<NKSecurityPolicy> policy);
    // The request's body stream; setting it replaces the request with a copy carrying it.
    std::shared_ptr<NSInputStream> inputStream() const;
    void setInputStream(std::shared_ptr<NSInputStream> stream);
    // Where the body goes; a memory stream is made on first use.
    std::shared_ptr<NSOutputStream> outputStream();
    void setOutputStream(std::shared_ptr<NSOutputStream> stream);
    // The longest body kept in memory (see the header comment): room to spare
    // over the largest reply this system expects.
    static constexpr uint64_t kDefaultMaximumResponseLength = kURLDefaultMaximumResponseLength;
    uint64_t maximumResponseLength() const { return maximumResponseLength_.load(); }
    void setMaximumResponseLength(uint64_t length) { maximumResponseLength_.store(length); }
    dispatch_queue_t completionQueue() const;
    void setCompletionQueue(dispatch_queue_t queue);
    dispatch_group_t completionGroup() const;
    void setCompletionGroup(dispatch_group_t group);
    const Value& userInfo() const { return userInfo_; }
    void setUserInfo(Value userInfo) { userInfo_ = std::move(userInfo); }

    // Runs `block` once the operation has finished (see the header comment);
    // an empty block clears it. Hides NSOperation's plain setter on purpose.
    void setCompletionBlock(std::function<void()> block);
    std::function<void()> completionBlock() const { return NSOperation::completionBlock(); }
    void setUploadProgressBlock(ProgressBlock block);
    void setDownloadProgressBlock(ProgressBlock block);
    // Copies of the blocks set, so that a caller can wrap them.
    ProgressBlock uploadProgressBlock() const;
    ProgressBlock downloadProgressBlock() const;
    void setWillSendRequestForAuthenticationChallengeBlock(AuthenticationChallengeBlock block);
    void setCacheResponseBlock(CacheResponseBlock block);
    void setRedirectResponseBlock(RedirectResponseBlock block);

    // Asks the application for a background task (see the header comment);
    // nothing happens while one is held. `handler` may be empty.
    void setShouldExecuteAsBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    // The task held for the operation; UIBackgroundTaskInvalid (0) when none.
    unsigned long backgroundTaskIdentifier() const;

    // A Ready operation of the same class on the same request, with the five
    // blocks, the completion queue and group; nothing that was received.
    virtual std::shared_ptr<NKURLConnectionOperation> copy() const;

    // ---- Archiving ----
    // Pauses the operation first (so a running exchange stops), then writes
    // "request", "state" (Ready for an operation that was executing or
    // paused, else its state), "response", "error", "responseData" and
    // "totalBytesRead". Blocks, queues, streams and the credential are not kept.
    void encodeWithCoder(NSCoder& coder) const override;
    // An operation on the archived request; the archived state goes through
    // the transition rules, so a Finished operation comes back Ready.
    static std::shared_ptr<NKURLConnectionOperation> initWithCoder(NSCoder& decoder);

    // "<Class: 0x..., state: isReady, cancelled: NO request: ..., response: ...>"
    std::string description() const override;
    Value valueForKey(const std::string& key) const override;

    // ---- NSURLConnectionDelegate (called on the network thread) ----
    void willSendRequestForAuthenticationChallenge(
        NSURLConnection& connection, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override;
    bool connectionShouldUseCredentialStorage(NSURLConnection& connection) override;
    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection, std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) override;
    void didSendBodyData(NSURLConnection& connection, int64_t bytesWritten, int64_t totalBytesWritten,
                         int64_t totalBytesExpectedToWrite) override;
    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override;
    void didReceiveData(NSURLConnection& connection, const NSData& data) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;
    void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error) override;
    std::shared_ptr<NSCachedURLResponse> willCacheResponse(NSURLConnection& connection,
                                                           std::shared_ptr<NSCachedURLResponse> cachedResponse) override;

protected:
    // Reads what encodeWithCoder() wrote, except the request, into an
    // operation fresh from its constructor; a subclass reads the base's keys
    // first, then its own. An archived Executing state is not taken over: no
    // connection would ever finish such an operation.
    virtual void decodeWithCoder(NSCoder& decoder);
    // Changes the state when the transition is allowed (see the .cpp); a
    // refused change is silent.
    void setState(NKOperationState state);
    // As setCompletionBlock(), but `block` runs on the concurrent queue
    // `queue` rather than on the completion queue (still inside the
    // completion group, and released the same way). For a subclass whose
    // block only hands the outcome on to another queue: going there directly
    // saves a pass through the completion queue, the main queue unless one
    // is set. When the operation's completion starts on a worker of the
    // default global queue (as it does), `block` runs on that worker at once,
    // as a block of `queue`, instead of waking another worker for it.
    void setCompletionBlockOnQueue(std::function<void()> block, dispatch_queue_t queue);
    void setRequest(std::shared_ptr<NSURLRequest> request);
    // The operation's lock: subclasses guard their lazy values with it too.
    std::recursive_mutex& lock() const { return lock_; }
    // responseData() without a copy of the body; the caller holds lock().
    const std::optional<NSData>& responseDataLocked() const { return responseData_; }
    // Copies what copy() carries into `copy`.
    void copyBlocksTo(NKURLConnectionOperation& copy) const;
    void postNotification(const char* name);

private:
    void performOnNetworkThread(std::function<void()> block);
    void operationDidStart();
    void operationDidPause();
    void cancelConnection();
    void finish();
    // Lets go of the finished connection outside the lock.
    void releaseConnection();
    // Ends the background task held, if any.
    void endBackgroundTask();
    // Before a whole body that follows a partial one: empties a memory
    // stream (false when a file already holds part of the body).
    bool restartBody();
    // Stops loading and ends the operation with `error` (on the network thread).
    void failConnection(NSURLConnection& connection, const std::shared_ptr<NSError>& error);
    // Whether `length` more bytes of body would pass the limit of a memory
    // stream; if so the operation has failed and let go of the body.
    bool refuseLongBody(NSURLConnection& connection, const std::shared_ptr<NSOutputStream>& stream, uint64_t length);

    mutable std::recursive_mutex lock_;
    std::atomic<int32_t> state_{0};
    std::shared_ptr<NSURLRequest> request_;
    std::shared_ptr<NSURLResponse> response_;
    std::shared_ptr<NSError> error_;
    std::optional<NSData> responseData_;
    std::optional<std::string> responseString_;
    NSStringEncoding responseStringEncoding_ = 0;
    std::set<std::string> runLoopModes_;
    bool shouldUseCredentialStorage_ = true;
    std::shared_ptr<NSURLCredential> credential_;
    std::shared_ptr<NKSecurityPolicy> securityPolicy_;
    std::shared_ptr<NSOutputStream> outputStream_;
    std::atomic<uint64_t> maximumResponseLength_{kDefaultMaximumResponseLength};
    // Network thread: how the body in memory is given its room.
    bool bodyLengthAnnounced_ = false;
    bool reservedToLimit_ = false;
    // Under their own lock: the completion reads them while the network
    // thread may still hold lock_ announcing the finish.
    mutable std::mutex completionLock_;
    dispatch_queue_t completionQueue_;
    dispatch_group_t completionGroup_;
    Value userInfo_;
    std::shared_ptr<NSURLConnection> connection_;
    int64_t totalBytesRead_ = 0;  // changed on the main queue while a download-progress block is set
    ProgressBlock uploadProgress_;
    ProgressBlock downloadProgress_;
    AuthenticationChallengeBlock authenticationChallenge_;
    CacheResponseBlock cacheResponse_;
    RedirectResponseBlock redirectResponse_;
    unsigned long backgroundTaskIdentifier_ = 0;  // guarded by lock_
};
