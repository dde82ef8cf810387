#pragma once
// NSURLSessionTask: one load made by a URL session (NSURLSession.h): a data
// task (the body in memory), an upload task (a data task that sends a body
// from bytes, a file or a stream) or a download task (the body in a file).
//
// State. A task is made suspended; resume() starts it (or lets its calls
// flow again), suspend() holds back its delegate calls (the transfer itself
// goes on and its news wait), cancel() ends it with NSURLErrorCancelled.
// Completed is final. Changes of the observable key "state" are announced
// on the thread that made them (resume, suspend, cancel: the caller's;
// completion: the delegate queue).
//
// Every member is safe from any thread. A task holds its session weakly; a
// running session keeps its tasks (NSURLSession.h). Counts follow what the
// delegate has been told. Identifiers are unique within their session.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"

class NSCachedURLResponse;
class NSError;
class NSInputStream;
class NSURL;
class NSURLAuthenticationChallenge;
class NSURLRequest;
class NSURLResponse;
class NSURLSession;
class URLSessionTransfer;

enum NSURLSessionTaskState : long {
    NSURLSessionTaskStateRunning = 0,
    NSURLSessionTaskStateSuspended = 1,
    NSURLSessionTaskStateCanceling = 2,
    NSURLSessionTaskStateCompleted = 3,
};

// A byte count not known (yet).
inline constexpr int64_t NSURLSessionTransferSizeUnknown = -1;
// The resume data in the user info of a cancelled download's error.
inline constexpr const char* NSURLSessionDownloadTaskResumeData = "NSURLSessionDownloadTaskResumeData";
// Resume data that cannot be used (damaged, or its partial file is gone).
inline constexpr long NSURLErrorCannotResumeDownload = -3001;

class NSURLSessionTask : public NSObject {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    enum class Kind { Data, Upload, Download };
    // For tasks made with a completion handler: it receives the outcome on
    // the delegate queue instead of the delegate's response, data and
    // completion calls. Data is nullopt when the task failed; the location
    // is null when a download failed, and its file is removed after the
    // handler returns.
    using DataCompletionHandler = std::function<void(const std::optional<NSData>& data,
                                                     const std::shared_ptr<NSURLResponse>& response,
                                                     const std::shared_ptr<NSError>& error)>;
    using DownloadCompletionHandler = std::function<void(const std::shared_ptr<NSURL>& location,
                                                         const std::shared_ptr<NSURLResponse>& response,
                                                         const std::shared_ptr<NSError>& error)>;

    NSURLSessionTask(Passkey, std::weak_ptr<NSURLSession> session, unsigned long identifier, Kind kind,
                     std::shared_ptr<NSURLRequest> originalRequest, std::shared_ptr<NSURLRequest> currentRequest);
    ~NSURLSessionTask() override;

    unsigned long taskIdentifier() const { return identifier_; }
    Kind kind() const { return kind_; }
    // The request as given, and the one being loaded now (the session's
    // settings applied, redirects followed).
    const std::shared_ptr<NSURLRequest>& originalRequest() const { return originalRequest_; }
    std::shared_ptr<NSURLRequest> currentRequest() const;
    std::shared_ptr<NSURLResponse> response() const;
    NSURLSessionTaskState state() const;
    // Why the task ended; null while running and after success.
    std::shared_ptr<NSError> error() const;
    int64_t countOfBytesReceived() const;
    int64_t countOfBytesSent() const;
    int64_t countOfBytesExpectedToSend() const;
    int64_t countOfBytesExpectedToReceive() const;
    std::string taskDescription() const;
    void setTaskDescription(std::string description);

    void resume();
    void suspend();
    void cancel();

    Value valueForKey(const std::string& key) const override;
    std::string description() const override;

protected:
    // Download tasks: ends the task, handing `handler` the data that resumes it
    // (nullopt when it cannot be resumed) on the delegate queue, before the
    // task completes.
    void cancelProducingResumeData(std::function<void(const std::optional<NSData>&)> handler);

private:
    friend class NSURLSession;
    friend class URLSessionTransfer;

    // What the transfer reports, in order, from the network thread; handled
    // there at once for tasks with a completion handler when nothing waits
    // before it, else on the delegate queue.
    struct Event {
        enum class Kind { Response, Data, Sent, Done, Continue };
        Kind kind = Kind::Continue;
        unsigned hop = 0;
        std::shared_ptr<NSURLResponse> response;
        std::shared_ptr<NSURLRequest> redirectRequest;  // Response: a redirect the delegate may follow
        NSData data;
        int64_t sent = 0, totalSent = 0, expectedToSend = NSURLSessionTransferSizeUnknown;
        std::shared_ptr<NSError> error;                    // Done: null on success
        std::shared_ptr<NSCachedURLResponse> cacheProposal;  // Done: what the cache may keep
        std::function<void()> continuation;                  // Continue: a delegate's answer, acted on in turn
    };

    bool usesCompletionHandler() const { return dataCompletion_ || downloadCompletion_; }
    std::shared_ptr<NSURLSession> session() const { return session_.lock(); }

    // ---- Starting and hops (any thread) ----
    void startTransfer();
    void beginHop(std::shared_ptr<NSURLRequest> request);
    void failWithError(const std::shared_ptr<NSError>& error);
    void markTracked();

    // ---- From the transfer (network thread) ----
    void transferEvent(Event event);
    void answerChallenge(const std::shared_ptr<NSURLAuthenticationChallenge>& challenge);

    // ---- Delivery (delegate queue) ----
    void scheduleDelivery();
    bool claimDeliveryLocked();
    void deliverEvents();
    void resolve(unsigned token, std::function<void()> continuation);
    unsigned awaitLocked();
    void handleResponse(const Event& event);
    void handleData(const Event& event);
    void handleSent(const Event& event);
    void handleDone(const Event& event);
    void followRedirect(std::shared_ptr<NSURLRequest> request);
    void becomeDownload();
    void finish(std::shared_ptr<NSError> error);

    // ---- Applying news to the task's state (under mutex_) ----
    int64_t applyResponseLocked(const std::shared_ptr<NSURLResponse>& response);
    void applyDataLocked(const NSData& data);
    bool openDownloadFileLocked(bool append);
    void closeDownloadFileLocked();
    std::optional<NSData> resumeDataLocked();

    void announceState(NSURLSessionTaskState state);

    // Fixed at creation.
    std::weak_ptr<NSURLSession> session_;
    const unsigned long identifier_;
    const Kind kind_;
    const std::shared_ptr<NSURLRequest> originalRequest_;
    DataCompletionHandler dataCompletion_;
    DownloadCompletionHandler downloadCompletion_;
    bool streamed_ = false;                  // an upload whose body stream the delegate gives
    std::shared_ptr<NSError> creationError_;  // reported as soon as the task starts

    mutable std::mutex mutex_;
    std::shared_ptr<NSURLRequest> currentRequest_;
    std::shared_ptr<NSURLResponse> response_;
    NSURLSessionTaskState state_ = NSURLSessionTaskStateSuspended;
    std::shared_ptr<NSError> error_;
    int64_t received_ = 0;
    int64_t sent_ = 0;
    int64_t expectedToSend_ = NSURLSessionTransferSizeUnknown;
    int64_t expectedToReceive_ = NSURLSessionTransferSizeUnknown;
    std::string taskDescription_;
    bool started_ = false;
    bool tracked_ = false;     // counted by the session as running
    bool completed_ = false;
    unsigned hop_ = 0;         // events of other hops are stale
    std::weak_ptr<NSURLSessionTask> becameDownload_;  // the download this data task became
    std::shared_ptr<URLSessionTransfer> transfer_;
    std::shared_ptr<NSInputStream> consumedBodyStream_;
    std::deque<Event> events_;
    bool deliveryScheduled_ = false;
    bool delivering_ = false;
    unsigned awaiting_ = 0;    // token of the delegate answer waited for; 0 for none
    unsigned nextToken_ = 0;
    NSData body_;              // data tasks with a completion handler
    // Session bookkeeping, touched under the session's lock only.
    std::string hostKey_;
    bool holdsHostSlot_ = false;

    // Download tasks.
    std::string filePath_;
    std::FILE* file_ = nullptr;
    int64_t resumeOffset_ = 0;  // bytes of an earlier attempt already in the file
    std::optional<std::string> entityTag_;
    std::optional<std::string> lastModified_;
    bool fromResumeData_ = false;
    bool keepFile_ = false;
    std::function<void(const std::optional<NSData>&)> resumeDataHandler_;
};

class NSURLSessionDataTask : public NSURLSessionTask {
public:
    using NSURLSessionTask::NSURLSessionTask;
};

// A data task that sends a body; the session says where the body comes from.
class NSURLSessionUploadTask final : public NSURLSessionDataTask {
public:
    using NSURLSessionDataTask::NSURLSessionDataTask;
};

class NSURLSessionDownloadTask final : public NSURLSessionTask {
public:
    using NSURLSessionTask::NSURLSessionTask;

    // Cancels; when the server's answer allows resuming (a GET answered with
    // 200 or 206), `handler` receives resume data for
    // NSURLSession::downloadTaskWithResumeData and the partial file is kept.
    void cancelByProducingResumeData(std::function<void(const std::optional<NSData>& resumeData)> handler) {
        cancelProducingResumeData(std::move(handler));
    }
};
