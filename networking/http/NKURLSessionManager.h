/*
 * Declares the manager's surface: a factory for each task kind that wraps a session task with its
 * own task delegate, setters for optional blocks kept together in one Blocks record, and the
 * session callback overrides that consult them. Two mutexes split the state. settingsMutex_ is
 * declared with the serializer, policy, reachability manager, queues, group and blocks. lock_
 * covers the two maps keyed by task identifier. The manager holds task delegates strongly, and
 * each delegate reaches the manager only through a weak reference, so the map forms no ownership
 * cycle.
 */
#pragma once
// NKURLSessionManager: owns one URL session and is its delegate. It makes
// data, upload and download tasks for callers, keeps one task delegate per
// task (NKURLSessionManagerTaskDelegate.h) and, when a task ends, runs the
// response serializer on a shared concurrent processing queue, then calls
// the caller's completion handler on completionQueue() (the main queue when
// unset) inside completionGroup() (a shared group when unset). Every session
// call can be answered by a block set here. Task state changes and
// completions are announced as notifications on the main queue; the
// session's invalidation and failed download moves on the delegate queue.
//
// Threads: the session calls the manager on operationQueue(), one call at a
// time; the task delegates are kept under the manager's lock. The blocks
// and serializers may be set from any thread, but are meant to be set before
// tasks run. tasks() and friends block the caller until the session answers
// on its delegate queue: never call them from a session callback.
//
// Ownership: the session holds the manager weakly while idle and strongly
// while tasks run; invalidateSessionCancelingTasks() ends the session for
// good. Made only through create() (or a subclass's factory), since the
// session needs the finished manager as its delegate.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "networking/http/NKURLSessionManagerTaskDelegate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURLSessionDelegate.h"
#include "platform/foundation/NSURLSessionTask.h"

class NKHTTPResponseSerializer;
class NKNetworkReachabilityManager;
class NKSecurityPolicy;
class NSOperationQueue;
class NSProgress;
class NSURLSessionConfiguration;
class NSURLSessionDataTask;
class NSURLSessionDownloadTask;
class NSURLSessionUploadTask;

// Notification names. The task delegate posts the completion notification on the main queue with
// the finished task as its object.
inline constexpr const char* NKNetworkingTaskDidResumeNotification = "com.vessamont.networking.task.resume";
inline constexpr const char* NKNetworkingTaskDidSuspendNotification = "com.vessamont.networking.task.suspend";
inline constexpr const char* NKNetworkingTaskDidCompleteNotification = "com.vessamont.networking.task.complete";
inline constexpr const char* NKURLSessionDidInvalidateNotification = "com.vessamont.networking.session.invalidate";
// Posted by the task delegate when moving a finished download fails. The object is the download
// task and the user info is the file manager error's userInfo, or an empty Value when no error
// object came back.
inline constexpr const char* NKURLSessionDownloadTaskDidFailToMoveFileNotification =
    "com.vessamont.networking.session.download.file-manager-error";
// User info keys of the completion notification, filled by the task delegate. The serializer key
// is always set, to an empty Value when there is none. Exactly one of the asset path or response
// data keys follows, depending on whether a download file URL exists. The serialized response key
// is added only on success with a non-null object. The error key carries either the transport
// error or the serializer's error.
inline constexpr const char* NKNetworkingTaskDidCompleteResponseSerializerKey =
    "com.vessamont.networking.task.complete.responseserializer";
inline constexpr const char* NKNetworkingTaskDidCompleteAssetPathKey = "com.vessamont.networking.task.complete.assetpath";
inline constexpr const char* NKNetworkingTaskDidCompleteResponseDataKey =
    "com.vessamont.networking.complete.finish.responsedata";
inline constexpr const char* NKNetworkingTaskDidCompleteSerializedResponseKey =
    "com.vessamont.networking.task.complete.serializedresponse";
inline constexpr const char* NKNetworkingTaskDidCompleteErrorKey = "com.vessamont.networking.task.complete.error";

// Serves as the session's delegate through the overrides below. It is also NSCoding, so an
// archived manager carries only its session configuration.
class NKURLSessionManager : public NSObject, public NSURLSessionDelegate, public NSCoding {
public:
    using CompletionHandler = NKURLSessionManagerTaskDelegate::CompletionHandler;
    using DestinationBlock = std::function<std::shared_ptr<NSURL>(const std::shared_ptr<NSURL>& targetPath,
                                                                  const std::shared_ptr<NSURLResponse>& response)>;
    using Session = std::shared_ptr<NSURLSession>;
    using Task = std::shared_ptr<NSURLSessionTask>;
    using DataTask = std::shared_ptr<NSURLSessionDataTask>;
    using DownloadTask = std::shared_ptr<NSURLSessionDownloadTask>;

    using SessionDidBecomeInvalidBlock = std::function<void(const Session&, const std::shared_ptr<NSError>&)>;
    using SessionDidReceiveAuthenticationChallengeBlock = std::function<NSURLSessionAuthChallengeDisposition(
        const Session&, const std::shared_ptr<NSURLAuthenticationChallenge>&, std::shared_ptr<NSURLCredential>*)>;
    using TaskWillPerformHTTPRedirectionBlock = std::function<std::shared_ptr<NSURLRequest>(
        const Session&, const Task&, const std::shared_ptr<NSURLResponse>&, const std::shared_ptr<NSURLRequest>&)>;
    using TaskDidReceiveAuthenticationChallengeBlock = std::function<NSURLSessionAuthChallengeDisposition(
        const Session&, const Task&, const std::shared_ptr<NSURLAuthenticationChallenge>&,
        std::shared_ptr<NSURLCredential>*)>;
    using TaskNeedNewBodyStreamBlock = std::function<std::shared_ptr<NSInputStream>(const Session&, const Task&)>;
    using TaskDidSendBodyDataBlock = std::function<void(const Session&, const Task&, int64_t, int64_t, int64_t)>;
    using TaskDidCompleteBlock = std::function<void(const Session&, const Task&, const std::shared_ptr<NSError>&)>;
    using DataTaskDidReceiveResponseBlock = std::function<NSURLSessionResponseDisposition(
        const Session&, const DataTask&, const std::shared_ptr<NSURLResponse>&)>;
    using DataTaskDidBecomeDownloadTaskBlock = std::function<void(const Session&, const DataTask&, const DownloadTask&)>;
    using DataTaskDidReceiveDataBlock = std::function<void(const Session&, const DataTask&, const NSData&)>;
    using DataTaskWillCacheResponseBlock = std::function<std::shared_ptr<NSCachedURLResponse>(
        const Session&, const DataTask&, const std::shared_ptr<NSCachedURLResponse>&)>;
    using DidFinishEventsForBackgroundURLSessionBlock = std::function<void(const Session&)>;
    using DownloadTaskDidFinishDownloadingBlock = NKURLSessionManagerTaskDelegate::FinishDownloadingBlock;
    using DownloadTaskDidWriteDataBlock = std::function<void(const Session&, const DownloadTask&, int64_t, int64_t, int64_t)>;
    using DownloadTaskDidResumeBlock = std::function<void(const Session&, const DownloadTask&, int64_t, int64_t)>;

    // A manager with `configuration` (null: the default configuration).
    static std::shared_ptr<NKURLSessionManager> create(const std::shared_ptr<NSURLSessionConfiguration>& configuration = nullptr);
    ~NKURLSessionManager() override;

    // Returns a reference to the member, so copy the pointer if it must outlive the manager.
    const std::shared_ptr<NSURLSession>& session() const { return session_; }
    const std::shared_ptr<NSOperationQueue>& operationQueue() const { return operationQueue_; }
    // The task delegate reads the serializer, completion queue and completion group once, when its
    // task completes, not when the task is made. A change therefore applies to every task that
    // finishes afterwards, including tasks already running.
    std::shared_ptr<NKHTTPResponseSerializer> responseSerializer() const;
    virtual void setResponseSerializer(std::shared_ptr<NKHTTPResponseSerializer> serializer);
    std::shared_ptr<NKSecurityPolicy> securityPolicy() const;
    void setSecurityPolicy(std::shared_ptr<NKSecurityPolicy> policy);
    std::shared_ptr<NKNetworkReachabilityManager> reachabilityManager() const;
    void setReachabilityManager(std::shared_ptr<NKNetworkReachabilityManager> manager);
    // A null queue is replaced by the main queue at completion time. Completion handlers and the
    // completion notification post both run through it, the notification then hopping on to the
    // main queue.
    dispatch_queue_t completionQueue() const;
    void setCompletionQueue(dispatch_queue_t queue);
    // A null group is replaced by sharedCompletionGroup() at completion time. Only the final
    // handler step is submitted to the group; the serializer step that runs before it on the
    // processing queue is not.
    dispatch_group_t completionGroup() const;
    void setCompletionGroup(dispatch_group_t group);

    // ---- Tasks (not started: call resume()) ----
    std::shared_ptr<NSURLSessionDataTask> dataTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                              CompletionHandler completionHandler);
    // `progress`, when given, receives the upload's progress: pausing it
    // suspends the task, cancelling it cancels the task.
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                  const std::shared_ptr<NSURL>& fileURL,
                                                                  std::shared_ptr<NSProgress>* progress,
                                                                  CompletionHandler completionHandler);
    // Same as the file variant, but the body comes from bytes in memory instead of a file URL.
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                  const NSData& bodyData,
                                                                  std::shared_ptr<NSProgress>* progress,
                                                                  CompletionHandler completionHandler);
    // The request carries no body data or file of its own here; the body comes as a stream.
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithStreamedRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                          std::shared_ptr<NSProgress>* progress,
                                                                          CompletionHandler completionHandler);
    // `progress`, when given, receives the download's progress. Its counts are overwritten by each
    // write and resume callback with the session's running totals.
    std::shared_ptr<NSURLSessionDownloadTask> downloadTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                      std::shared_ptr<NSProgress>* progress,
                                                                      DestinationBlock destination,
                                                                      CompletionHandler completionHandler);
    // Continues a download from data the session produced when an earlier download stopped. The
    // progress starts at the resumed file offset rather than at zero.
    std::shared_ptr<NSURLSessionDownloadTask> downloadTaskWithResumeData(const NSData& resumeData,
                                                                         std::shared_ptr<NSProgress>* progress,
                                                                         DestinationBlock destination,
                                                                         CompletionHandler completionHandler);

    // True: end the session and cancel its tasks; false: end it once they finish.
    void invalidateSessionCancelingTasks(bool cancelPendingTasks);

    // The session's unfinished tasks; these block until the session answers.
    std::vector<std::shared_ptr<NSURLSessionTask>> tasks() const;
    // Each list holds base-class task pointers, so callers must cast to the specific task type for
    // kind-specific calls.
    std::vector<std::shared_ptr<NSURLSessionTask>> dataTasks() const;
    std::vector<std::shared_ptr<NSURLSessionTask>> uploadTasks() const;
    std::vector<std::shared_ptr<NSURLSessionTask>> downloadTasks() const;

    // ---- Task delegates, keyed by task identifier ----
    std::shared_ptr<NKURLSessionManagerTaskDelegate> delegateForTask(const NSURLSessionTask& task) const;
    // Keyed by the task's identifier. The map holds the delegate strongly, and it is the manager's
    // only hold on it.
    void setDelegate(const std::shared_ptr<NKURLSessionManagerTaskDelegate>& delegate,
                     const std::shared_ptr<NSURLSessionTask>& task);
    // Dropping the entry releases the manager's hold. A delegate whose completion is already
    // queued still lives until its handler has run, because the queued blocks capture it.
    void removeDelegateForTask(const NSURLSessionTask& task);
    void removeAllDelegates();

    // ---- Blocks answering the session's calls ----
    void setSessionDidBecomeInvalidBlock(SessionDidBecomeInvalidBlock block);
    void setSessionDidReceiveAuthenticationChallengeBlock(SessionDidReceiveAuthenticationChallengeBlock block);
    void setTaskWillPerformHTTPRedirectionBlock(TaskWillPerformHTTPRedirectionBlock block);
    void setTaskDidReceiveAuthenticationChallengeBlock(TaskDidReceiveAuthenticationChallengeBlock block);
    void setTaskNeedNewBodyStream(TaskNeedNewBodyStreamBlock block);
    void setTaskDidSendBodyDataBlock(TaskDidSendBodyDataBlock block);
    void setTaskDidCompleteBlock(TaskDidCompleteBlock block);
    void setDataTaskDidReceiveResponseBlock(DataTaskDidReceiveResponseBlock block);
    void setDataTaskDidBecomeDownloadTaskBlock(DataTaskDidBecomeDownloadTaskBlock block);
    void setDataTaskDidReceiveDataBlock(DataTaskDidReceiveDataBlock block);
    void setDataTaskWillCacheResponseBlock(DataTaskWillCacheResponseBlock block);
    void setDidFinishEventsForBackgroundURLSessionBlock(DidFinishEventsForBackgroundURLSessionBlock block);
    // Same type as the task delegate's finish-downloading block. There, a non-null returned URL
    // makes the finished file move to that URL and become the response object. A null return
    // leaves the file in place, and the serializer runs on the collected data instead.
    void setDownloadTaskDidFinishDownloadingBlock(DownloadTaskDidFinishDownloadingBlock block);
    void setDownloadTaskDidWriteDataBlock(DownloadTaskDidWriteDataBlock block);
    void setDownloadTaskDidResumeBlock(DownloadTaskDidResumeBlock block);

    // ---- The session's calls ----
    void didBecomeInvalidWithError(const Session& session, const std::shared_ptr<NSError>& error) override;
    void didReceiveChallenge(const Session& session, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                             ChallengeHandler completionHandler) override;
    void didFinishEventsForBackgroundURLSession(const Session& session) override;
    void willPerformHTTPRedirection(const Session& session, const Task& task,
                                    const std::shared_ptr<NSHTTPURLResponse>& response,
                                    const std::shared_ptr<NSURLRequest>& request,
                                    RedirectHandler completionHandler) override;
    void didReceiveChallenge(const Session& session, const Task& task,
                             const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                             ChallengeHandler completionHandler) override;
    void needNewBodyStream(const Session& session, const Task& task, BodyStreamHandler completionHandler) override;
    void didSendBodyData(const Session& session, const Task& task, int64_t bytesSent, int64_t totalBytesSent,
                         int64_t totalBytesExpectedToSend) override;
    void didCompleteWithError(const Session& session, const Task& task, const std::shared_ptr<NSError>& error) override;
    void didReceiveResponse(const Session& session, const DataTask& dataTask,
                            const std::shared_ptr<NSURLResponse>& response, ResponseHandler completionHandler) override;
    void didBecomeDownloadTask(const Session& session, const DataTask& dataTask,
                               const DownloadTask& downloadTask) override;
    void didReceiveData(const Session& session, const DataTask& dataTask, const NSData& data) override;
    void willCacheResponse(const Session& session, const DataTask& dataTask,
                           const std::shared_ptr<NSCachedURLResponse>& proposedResponse,
                           CacheHandler completionHandler) override;
    void didFinishDownloadingToURL(const Session& session, const DownloadTask& downloadTask,
                                   const std::shared_ptr<NSURL>& location) override;
    void didWriteData(const Session& session, const DownloadTask& downloadTask, int64_t bytesWritten,
                      int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) override;
    void didResumeAtOffset(const Session& session, const DownloadTask& downloadTask, int64_t fileOffset,
                           int64_t expectedTotalBytes) override;

    // A new manager of the same class with the session's configuration.
    virtual std::shared_ptr<NKURLSessionManager> copy() const;
    // "<Class: 0x..., session: ..., operationQueue: ...>"
    std::string description() const override;
    // Writes the session's configuration under "sessionConfiguration".
    void encodeWithCoder(NSCoder& coder) const override;
    // Counterpart of encodeWithCoder: builds a manager from the configuration stored under
    // "sessionConfiguration".
    static std::shared_ptr<NKURLSessionManager> initWithCoder(NSCoder& decoder);

    // The process-wide queue the response serializers run on.
    static const dispatch_queue_t& processingQueue();
    // Used by every manager whose completionGroup() is null, so waiting on it covers handlers from
    // all such managers together.
    static const dispatch_group_t& sharedCompletionGroup();

protected:
    // Protected, so outside code cannot hold a manager whose session has not been set up yet.
    NKURLSessionManager();
    // The rest of initialisation, once the object is owned by a shared pointer.
    void initWithSessionConfiguration(const std::shared_ptr<NSURLSessionConfiguration>& configuration);
    // The configuration the manager was set up with. copy() and encoding build on this value.
    std::shared_ptr<NSURLSessionConfiguration> sessionConfiguration() const { return sessionConfiguration_; }

private:
    // One slot per session callback. An empty std::function means no block was set for that
    // callback.
    struct Blocks {
        SessionDidBecomeInvalidBlock sessionDidBecomeInvalid;
        SessionDidReceiveAuthenticationChallengeBlock sessionDidReceiveAuthenticationChallenge;
        TaskWillPerformHTTPRedirectionBlock taskWillPerformHTTPRedirection;
        TaskDidReceiveAuthenticationChallengeBlock taskDidReceiveAuthenticationChallenge;
        TaskNeedNewBodyStreamBlock taskNeedNewBodyStream;
        TaskDidSendBodyDataBlock taskDidSendBodyData;
        TaskDidCompleteBlock taskDidComplete;
        DataTaskDidReceiveResponseBlock dataTaskDidReceiveResponse;
        DataTaskDidBecomeDownloadTaskBlock dataTaskDidBecomeDownloadTask;
        DataTaskDidReceiveDataBlock dataTaskDidReceiveData;
        DataTaskWillCacheResponseBlock dataTaskWillCacheResponse;
        DidFinishEventsForBackgroundURLSessionBlock didFinishEventsForBackgroundURLSession;
        DownloadTaskDidFinishDownloadingBlock downloadTaskDidFinishDownloading;
        DownloadTaskDidWriteDataBlock downloadTaskDidWriteData;
        DownloadTaskDidResumeBlock downloadTaskDidResume;
    };
    // Returns the whole record by value. A callback can then run a block from a consistent
    // snapshot even if a setter replaces it meanwhile.
    Blocks blocks() const;

    // Pairs a newly made task with its delegate in the identifier-keyed maps.
    void registerTask(const std::shared_ptr<NSURLSessionTask>& task,
                      const std::shared_ptr<NKURLSessionManagerTaskDelegate>& delegate);
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithTask(const std::shared_ptr<NSURLSessionUploadTask>& task,
                                                               std::shared_ptr<NSProgress>* progress,
                                                               CompletionHandler completionHandler);
    std::shared_ptr<NSURLSessionDownloadTask> downloadTaskWithTask(const std::shared_ptr<NSURLSessionDownloadTask>& task,
                                                                   std::shared_ptr<NSProgress>* progress,
                                                                   DestinationBlock destination,
                                                                   CompletionHandler completionHandler);
    // Returns a copy of the session's tasks selected by `keyPath`.
    std::vector<std::shared_ptr<NSURLSessionTask>> tasksForKeyPath(const std::string& keyPath) const;
    // Receives a task's state change from the state observations kept in stateObservations_.
    void taskStateChanged(const std::shared_ptr<NSURLSessionTask>& task, NSURLSessionTaskState state);
    // `alwaysUseCredential` is passed by the caller, so the session-level and task-level challenge
    // paths can decide it differently.
    NSURLSessionAuthChallengeDisposition judgeServerTrust(const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                                                          std::shared_ptr<NSURLCredential>* credential,
                                                          bool alwaysUseCredential) const;

    // Kept apart from the session so copy() and encodeWithCoder can reuse it.
    std::shared_ptr<NSURLSessionConfiguration> sessionConfiguration_;
    std::shared_ptr<NSOperationQueue> operationQueue_;
    std::shared_ptr<NSURLSession> session_;

    // Declared with the settings that follow it, which are separate from the task maps under
    // lock_.
    mutable std::mutex settingsMutex_;
    std::shared_ptr<NKHTTPResponseSerializer> responseSerializer_;
    std::shared_ptr<NKSecurityPolicy> securityPolicy_;
    std::shared_ptr<NKNetworkReachabilityManager> reachabilityManager_;
    dispatch_queue_t completionQueue_;
    dispatch_group_t completionGroup_;
    Blocks blocks_;

    // The lock "com.vessamont.networking.session.manager.lock": task delegates and state observations.
    mutable std::mutex lock_;
    // Strong hold on each live task's delegate. Each delegate points back to this manager only
    // weakly.
    std::map<unsigned long, std::shared_ptr<NKURLSessionManagerTaskDelegate>> mutableTaskDelegatesKeyedByTaskIdentifier_;
    // One observation token per task identifier, stored under lock_ alongside the delegate map.
    std::map<unsigned long, KVOToken> stateObservations_;
};
