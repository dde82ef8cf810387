#pragma once
// NSURLSession: makes and runs URL loading tasks (NSURLSessionTask.h) with
// the settings of one configuration, telling one delegate on one delegate
// queue.
//
// Transfers run on the shared URL loading engine: each hop of a task is an
// NSURLConnection scheduled on the network thread's run loop, so a session
// and the URL connections of that thread share one transfer engine and its
// open server connections. The network thread is the one handed to
// setNetworkThread() before the session was made (the HTTP layer hands its
// own), else a thread the sessions keep for themselves.
//
// Guarantees (S1..S6):
//  S1. Delegate calls and completion handlers run as operations on the
//      delegate queue, one at a time per session, in the order the news
//      came; the calls of one task come in the order of the load: redirects,
//      response, data (or upload progress, or written bytes), completion.
//  S2. A call that takes a completion handler holds back the task's later
//      calls until it is answered (NSURLSessionDelegate.h); the transfer
//      goes on meanwhile and its news wait.
//  S3. Redirects are never followed by the engine: the session asks the
//      delegate (redirect responses with a "Location" field), then loads the
//      answer as a new hop. Nothing else is ever sent again: a request, its
//      body in particular, goes out once per hop, and a body stream already
//      read is never read again (without a fresh one from the delegate the
//      task fails with NSURLErrorRequestBodyStreamExhausted).
//  S4. Server trust is asked during the handshake through the delegate
//      (default: the system's evaluation), which blocks that handshake until
//      answered or the request's time-out passes.
//  S5. A task's completion is its last call; after cancel() returns, the
//      next call about that task is its completion with NSURLErrorCancelled.
//  S6. After finishTasksAndInvalidate() no task can be made (raises
//      NSInternalInconsistencyException); once the running tasks have
//      completed, the delegate gets didBecomeInvalidWithError as its last
//      call and the session lets go of it. invalidateAndCancel() cancels
//      every task first.
//
// Ownership: the session holds its delegate weakly while idle and strongly
// while tasks run (so a load started is always reported); it keeps itself
// alive while it has running tasks. All members are safe from any thread.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURLSessionTask.h"

class NSOperationQueue;
class NSRunLoop;
class NSThread;
class NSURL;
class NSURLRequest;
class NSURLSessionConfiguration;
class NSURLSessionDelegate;

class NSURLSession final : public NSObject {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    using DataCompletionHandler = NSURLSessionTask::DataCompletionHandler;
    using DownloadCompletionHandler = NSURLSessionTask::DownloadCompletionHandler;
    using TasksHandler = std::function<void(const std::vector<std::shared_ptr<NSURLSessionDataTask>>& dataTasks,
                                            const std::vector<std::shared_ptr<NSURLSessionUploadTask>>& uploadTasks,
                                            const std::vector<std::shared_ptr<NSURLSessionDownloadTask>>& downloadTasks)>;

    // The default configuration, no delegate, a serial delegate queue.
    static std::shared_ptr<NSURLSession> sharedSession();
    static std::shared_ptr<NSURLSession> sessionWithConfiguration(
        const std::shared_ptr<NSURLSessionConfiguration>& configuration);
    // A null configuration means the default one; a null queue, a new serial one.
    static std::shared_ptr<NSURLSession> sessionWithConfiguration(
        const std::shared_ptr<NSURLSessionConfiguration>& configuration,
        const std::shared_ptr<NSURLSessionDelegate>& delegate, std::shared_ptr<NSOperationQueue> delegateQueue);

    // The thread whose run loop carries the transfers of sessions made from
    // now on (it must run its run loop for ever).
    static void setNetworkThread(std::shared_ptr<NSThread> thread);

    // A copy: changing it changes nothing here.
    std::shared_ptr<NSURLSessionConfiguration> configuration() const;
    std::shared_ptr<NSURLSessionDelegate> delegate() const;
    const std::shared_ptr<NSOperationQueue>& delegateQueue() const { return delegateQueue_; }
    std::string sessionDescription() const;
    void setSessionDescription(std::string description);

    std::shared_ptr<NSURLSessionDataTask> dataTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                              DataCompletionHandler completionHandler = {});
    std::shared_ptr<NSURLSessionDataTask> dataTaskWithURL(const std::shared_ptr<NSURL>& URL,
                                                          DataCompletionHandler completionHandler = {});
    // The body is the file's bytes, read while sending; a missing file fails
    // the task with NSURLErrorFileDoesNotExist when it starts.
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                  const std::shared_ptr<NSURL>& fileURL,
                                                                  DataCompletionHandler completionHandler = {});
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                  const NSData& bodyData,
                                                                  DataCompletionHandler completionHandler = {});
    // The body stream comes from the delegate's needNewBodyStream, else
    // from the request itself; the length is unknown unless the request has
    // a "Content-Length" field.
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithStreamedRequest(const std::shared_ptr<NSURLRequest>& request);
    std::shared_ptr<NSURLSessionDownloadTask> downloadTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                      DownloadCompletionHandler completionHandler = {});
    std::shared_ptr<NSURLSessionDownloadTask> downloadTaskWithURL(const std::shared_ptr<NSURL>& URL,
                                                                  DownloadCompletionHandler completionHandler = {});
    // Goes on from the partial file with a "Range" request (and "If-Range"
    // with the validator seen); a 206 answer appends, any other answer starts
    // the file afresh. Unusable data fails the task, when started, with
    // NSURLErrorCannotResumeDownload.
    std::shared_ptr<NSURLSessionDownloadTask> downloadTaskWithResumeData(const NSData& resumeData,
                                                                         DownloadCompletionHandler completionHandler = {});

    void finishTasksAndInvalidate();
    void invalidateAndCancel();
    // The tasks not yet completed, on the delegate queue.
    void getTasksWithCompletionHandler(TasksHandler completionHandler);

    std::string description() const override;

    NSURLSession(Passkey, std::shared_ptr<NSURLSessionConfiguration> configuration,
                 const std::shared_ptr<NSURLSessionDelegate>& delegate, std::shared_ptr<NSOperationQueue> delegateQueue,
                 std::shared_ptr<NSThread> networkThread);
    ~NSURLSession() override;

private:
    friend class NSURLSessionTask;

    template <typename Task>
    std::shared_ptr<Task> makeTask(NSURLSessionTask::Kind kind, const std::shared_ptr<NSURLRequest>& request,
                                   std::shared_ptr<NSURLRequest> applied);
    void registerTask(const std::shared_ptr<NSURLSessionTask>& task);

    // Runs `work` on the delegate queue after the work enqueued before it.
    void enqueueDelegateWork(std::function<void()> work);
    void drainDelegateWork();

    std::shared_ptr<NSRunLoop> networkRunLoop() const;
    // A resumed task: counted as running, started once its host has a free slot.
    void startTask(const std::shared_ptr<NSURLSessionTask>& task);
    // A task that will complete without having started (cancelled first).
    void trackTask(const std::shared_ptr<NSURLSessionTask>& task);
    void taskDidComplete(const std::shared_ptr<NSURLSessionTask>& task);
    // A data task's load goes on as a new download task.
    std::shared_ptr<NSURLSessionDownloadTask> adoptAsDownload(const std::shared_ptr<NSURLSessionTask>& dataTask);
    void becomeInvalidIfDone();

    const std::shared_ptr<NSURLSessionConfiguration> configuration_;
    const std::shared_ptr<NSOperationQueue> delegateQueue_;
    const std::shared_ptr<NSThread> networkThread_;

    mutable std::mutex mutex_;
    std::weak_ptr<NSURLSessionDelegate> delegate_;
    std::shared_ptr<NSURLSessionDelegate> delegateWhileBusy_;
    std::shared_ptr<NSURLSession> selfWhileBusy_;
    std::string sessionDescription_;
    unsigned long nextIdentifier_ = 0;
    bool invalidating_ = false;
    bool invalidated_ = false;
    std::map<unsigned long, std::weak_ptr<NSURLSessionTask>> tasks_;     // made, not completed
    std::map<unsigned long, std::shared_ptr<NSURLSessionTask>> running_;  // resumed (or cancelled), not completed
    std::map<std::string, long> hostSlotsInUse_;
    std::vector<std::weak_ptr<NSURLSessionTask>> waitingForHost_;

    std::mutex workMutex_;
    std::deque<std::function<void()>> work_;
    bool draining_ = false;
};
