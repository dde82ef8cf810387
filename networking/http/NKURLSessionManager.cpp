// The URL session manager: making tasks and their task delegates, answering
// the session's calls (with the caller's blocks where set), the task state
// notifications, task lists, archiving and copying.

#include "networking/http/NKURLSessionManager.h"

#include <fmt/format.h>

#include "networking/http/NKHTTPResponseSerializer.h"
#include "networking/http/NKJSONResponseSerializer.h"
#include "networking/http/NKMultipartBodyStream.h"
#include "networking/http/NKNetworkReachabilityManager.h"
#include "networking/http/NKSecurityPolicy.h"
#include "networking/http/NKURLConnectionOperation.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSProgress.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLAuthenticationChallenge.h"
#include "platform/foundation/NSURLCredential.h"
#include "platform/foundation/NSURLProtectionSpace.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/NSURLSession.h"
#include "platform/foundation/NSURLSessionConfiguration.h"

namespace {

// Decoding builds a fresh manager through initWithCoder; only the archived configuration carries
// over.
const NSCodingRegistration registration("NKURLSessionManager", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKURLSessionManager::initWithCoder(decoder);
});

}  // namespace

// The queue and group below are never destroyed: work still finishing on
// other threads while the process exits reaches them after static destructors.
const dispatch_queue_t& NKURLSessionManager::processingQueue() {
    // A function-local static is initialised once even when several threads call this first, so
    // every manager shares one concurrent queue.
    static const auto* queue = new dispatch_queue_t(
        dispatch_queue_create("com.vessamont.networking.session.manager.processing", DISPATCH_QUEUE_CONCURRENT));
    return *queue;
}

const dispatch_group_t& NKURLSessionManager::sharedCompletionGroup() {
    static const auto* group = new dispatch_group_t(dispatch_group_create());
    return *group;
}

// Construction is left to create, because initialisation calls sharedFromThis and so needs a
// shared_ptr owner to exist first.
NKURLSessionManager::NKURLSessionManager() = default;

NKURLSessionManager::~NKURLSessionManager() {
    // The observation tokens are moved out under lock_ and destroyed when this local map goes out
    // of scope, after the lock is released, so whatever their destruction does runs without lock_
    // held.
    std::map<unsigned long, KVOToken> observations;
    {
        std::lock_guard lock(lock_);
        observations.swap(stateObservations_);
    }
}

std::shared_ptr<NKURLSessionManager> NKURLSessionManager::create(
    const std::shared_ptr<NSURLSessionConfiguration>& configuration) {
    // The manager is owned by a shared_ptr before initWithSessionConfiguration runs, since that
    // call hands sharedFromThis to the session as its delegate.
    std::shared_ptr<NKURLSessionManager> manager(new NKURLSessionManager());
    manager->initWithSessionConfiguration(configuration);
    return manager;
}

void NKURLSessionManager::initWithSessionConfiguration(const std::shared_ptr<NSURLSessionConfiguration>& configuration) {
    // Sessions load on the HTTP layer's network thread, beside the request operations.
    static dispatch_once_t once;
    // The network thread is set once per process, before the first session is made, whichever
    // manager is created first.
    dispatch_once(&once, [] { NSURLSession::setNetworkThread(NKURLConnectionOperation::networkRequestThread()); });

    // A null configuration falls back to the default session configuration, which is also what
    // copy and initWithCoder rely on for an empty archive.
    auto chosen = configuration ? configuration : NSURLSessionConfiguration::defaultSessionConfiguration();
    operationQueue_ = std::make_shared<NSOperationQueue>();
    operationQueue_->setMaxConcurrentOperationCount(NSOperationQueueDefaultMaxConcurrentOperationCount);
    responseSerializer_ = NKJSONResponseSerializer::serializer();
    sessionConfiguration_ = chosen;
    // The operation queue must exist before this call, because the session is given it as the
    // queue for its calls into this manager.
    session_ = NSURLSession::sessionWithConfiguration(chosen, sharedFromThis<NKURLSessionManager>(), operationQueue_);
    securityPolicy_ = NKSecurityPolicy::defaultPolicy();
    reachabilityManager_ = NKNetworkReachabilityManager::sharedManager();
}

// ---- Settings ----

std::shared_ptr<NKHTTPResponseSerializer> NKURLSessionManager::responseSerializer() const {
    // Settings are guarded by settingsMutex_, separate from lock_, which guards the delegate and
    // observation maps; getters return shared_ptr copies that stay valid if a setter replaces the
    // member.
    std::lock_guard lock(settingsMutex_);
    return responseSerializer_;
}

void NKURLSessionManager::setResponseSerializer(std::shared_ptr<NKHTTPResponseSerializer> serializer) {
    std::lock_guard lock(settingsMutex_);
    responseSerializer_ = std::move(serializer);
}

std::shared_ptr<NKSecurityPolicy> NKURLSessionManager::securityPolicy() const {
    std::lock_guard lock(settingsMutex_);
    return securityPolicy_;
}

void NKURLSessionManager::setSecurityPolicy(std::shared_ptr<NKSecurityPolicy> policy) {
    std::lock_guard lock(settingsMutex_);
    securityPolicy_ = std::move(policy);
}

std::shared_ptr<NKNetworkReachabilityManager> NKURLSessionManager::reachabilityManager() const {
    std::lock_guard lock(settingsMutex_);
    return reachabilityManager_;
}

void NKURLSessionManager::setReachabilityManager(std::shared_ptr<NKNetworkReachabilityManager> manager) {
    std::lock_guard lock(settingsMutex_);
    reachabilityManager_ = std::move(manager);
}

dispatch_queue_t NKURLSessionManager::completionQueue() const {
    std::lock_guard lock(settingsMutex_);
    return completionQueue_;
}

void NKURLSessionManager::setCompletionQueue(dispatch_queue_t queue) {
    std::lock_guard lock(settingsMutex_);
    completionQueue_ = std::move(queue);
}

dispatch_group_t NKURLSessionManager::completionGroup() const {
    std::lock_guard lock(settingsMutex_);
    return completionGroup_;
}

void NKURLSessionManager::setCompletionGroup(dispatch_group_t group) {
    std::lock_guard lock(settingsMutex_);
    completionGroup_ = std::move(group);
}

// Returns a copy of every block. Each session callback below takes this copy and calls the block
// outside the mutex, so a block may call these setters without deadlocking.
NKURLSessionManager::Blocks NKURLSessionManager::blocks() const {
    std::lock_guard lock(settingsMutex_);
    return blocks_;
}

// Each setter replaces one block under settingsMutex_; an empty block makes the matching callback
// skip it or use its default handling.
void NKURLSessionManager::setSessionDidBecomeInvalidBlock(SessionDidBecomeInvalidBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.sessionDidBecomeInvalid = std::move(block);
}
void NKURLSessionManager::setSessionDidReceiveAuthenticationChallengeBlock(
    SessionDidReceiveAuthenticationChallengeBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.sessionDidReceiveAuthenticationChallenge = std::move(block);
}
void NKURLSessionManager::setTaskWillPerformHTTPRedirectionBlock(TaskWillPerformHTTPRedirectionBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.taskWillPerformHTTPRedirection = std::move(block);
}
void NKURLSessionManager::setTaskDidReceiveAuthenticationChallengeBlock(TaskDidReceiveAuthenticationChallengeBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.taskDidReceiveAuthenticationChallenge = std::move(block);
}
void NKURLSessionManager::setTaskNeedNewBodyStream(TaskNeedNewBodyStreamBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.taskNeedNewBodyStream = std::move(block);
}
void NKURLSessionManager::setTaskDidSendBodyDataBlock(TaskDidSendBodyDataBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.taskDidSendBodyData = std::move(block);
}
void NKURLSessionManager::setTaskDidCompleteBlock(TaskDidCompleteBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.taskDidComplete = std::move(block);
}
void NKURLSessionManager::setDataTaskDidReceiveResponseBlock(DataTaskDidReceiveResponseBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.dataTaskDidReceiveResponse = std::move(block);
}
void NKURLSessionManager::setDataTaskDidBecomeDownloadTaskBlock(DataTaskDidBecomeDownloadTaskBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.dataTaskDidBecomeDownloadTask = std::move(block);
}
void NKURLSessionManager::setDataTaskDidReceiveDataBlock(DataTaskDidReceiveDataBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.dataTaskDidReceiveData = std::move(block);
}
void NKURLSessionManager::setDataTaskWillCacheResponseBlock(DataTaskWillCacheResponseBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.dataTaskWillCacheResponse = std::move(block);
}
void NKURLSessionManager::setDidFinishEventsForBackgroundURLSessionBlock(DidFinishEventsForBackgroundURLSessionBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.didFinishEventsForBackgroundURLSession = std::move(block);
}
void NKURLSessionManager::setDownloadTaskDidFinishDownloadingBlock(DownloadTaskDidFinishDownloadingBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.downloadTaskDidFinishDownloading = std::move(block);
}
void NKURLSessionManager::setDownloadTaskDidWriteDataBlock(DownloadTaskDidWriteDataBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.downloadTaskDidWriteData = std::move(block);
}
void NKURLSessionManager::setDownloadTaskDidResumeBlock(DownloadTaskDidResumeBlock block) {
    std::lock_guard lock(settingsMutex_);
    blocks_.downloadTaskDidResume = std::move(block);
}

// ---- Task delegates ----

std::shared_ptr<NKURLSessionManagerTaskDelegate> NKURLSessionManager::delegateForTask(const NSURLSessionTask& task) const {
    std::lock_guard lock(lock_);
    // Tasks are looked up by taskIdentifier; an identifier with no entry gives nullptr, which
    // every callback below treats as a task without a delegate.
    auto found = mutableTaskDelegatesKeyedByTaskIdentifier_.find(task.taskIdentifier());
    return found == mutableTaskDelegatesKeyedByTaskIdentifier_.end() ? nullptr : found->second;
}

void NKURLSessionManager::setDelegate(const std::shared_ptr<NKURLSessionManagerTaskDelegate>& delegate,
                                      const std::shared_ptr<NSURLSessionTask>& task) {
    std::lock_guard lock(lock_);
    // Replaces any delegate already stored under the same identifier.
    mutableTaskDelegatesKeyedByTaskIdentifier_[task->taskIdentifier()] = delegate;
}

void NKURLSessionManager::removeDelegateForTask(const NSURLSessionTask& task) {
    std::lock_guard lock(lock_);
    // Erasing an identifier that has no entry does nothing.
    mutableTaskDelegatesKeyedByTaskIdentifier_.erase(task.taskIdentifier());
}

void NKURLSessionManager::removeAllDelegates() {
    std::lock_guard lock(lock_);
    mutableTaskDelegatesKeyedByTaskIdentifier_.clear();
}

void NKURLSessionManager::registerTask(const std::shared_ptr<NSURLSessionTask>& task,
                                       const std::shared_ptr<NKURLSessionManagerTaskDelegate>& delegate) {
    // The delegate is stored before the observer is added, so a state change reported for the task
    // finds its delegate.
    setDelegate(delegate, task);
    std::weak_ptr<NKURLSessionManager> weakSelf = sharedFromThis<NKURLSessionManager>();
    std::weak_ptr<NSURLSessionTask> weakTask = task;
    // The observer captures weak pointers, so it keeps neither the manager nor the observed task
    // alive; once either is gone, a change does nothing.
    KVOToken token = task->addObserver(
        "state", NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew, [weakSelf, weakTask](const KVOChange& change) {
            auto self = weakSelf.lock();
            auto task = weakTask.lock();
            if (self && task) self->taskStateChanged(task, static_cast<NSURLSessionTaskState>(change.newValue.integerValue()));
        });
    std::lock_guard lock(lock_);
    // The token is kept under the task's identifier until completion, conversion to a download
    // task or invalidation drops it.
    stateObservations_[task->taskIdentifier()] = std::move(token);
}

void NKURLSessionManager::taskStateChanged(const std::shared_ptr<NSURLSessionTask>& task, NSURLSessionTaskState state) {
    // Only Running and Suspended map to a notification; for example Canceling or Completed posts
    // nothing.
    const char* name = nullptr;
    if (state == NSURLSessionTaskStateRunning) name = NKNetworkingTaskDidResumeNotification;
    if (state == NSURLSessionTaskStateSuspended) name = NKNetworkingTaskDidSuspendNotification;
    if (!name) return;
    std::string notification = name;
    // Posted asynchronously on the main queue with the task as the object, so observers run there
    // whatever thread reported the change.
    dispatch_async(dispatch_get_main_queue(), [task, notification] {
        NSNotificationCenter::defaultCenter()->postNotificationName(notification, task);
    });
}

// ---- Making tasks ----

std::shared_ptr<NSURLSessionDataTask> NKURLSessionManager::dataTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                               CompletionHandler completionHandler) {
    auto task = session_->dataTaskWithRequest(request);
    // A data task gets a delegate holding only the completion handler; no progress object is set
    // up here.
    registerTask(task, NKURLSessionManagerTaskDelegate::delegateForManager(sharedFromThis<NKURLSessionManager>(),
                                                                           std::move(completionHandler)));
    return task;
}

std::shared_ptr<NSURLSessionUploadTask> NKURLSessionManager::uploadTaskWithRequest(
    const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSURL>& fileURL,
    std::shared_ptr<NSProgress>* progress, CompletionHandler completionHandler) {
    // The upload overloads differ only in how the session builds the task; progress, delegate and
    // registration are shared in uploadTaskWithTask.
    return uploadTaskWithTask(session_->uploadTaskWithRequest(request, fileURL), progress, std::move(completionHandler));
}

std::shared_ptr<NSURLSessionUploadTask> NKURLSessionManager::uploadTaskWithRequest(
    const std::shared_ptr<NSURLRequest>& request, const NSData& bodyData, std::shared_ptr<NSProgress>* progress,
    CompletionHandler completionHandler) {
    return uploadTaskWithTask(session_->uploadTaskWithRequest(request, bodyData), progress, std::move(completionHandler));
}

std::shared_ptr<NSURLSessionUploadTask> NKURLSessionManager::uploadTaskWithStreamedRequest(
    const std::shared_ptr<NSURLRequest>& request, std::shared_ptr<NSProgress>* progress,
    CompletionHandler completionHandler) {
    return uploadTaskWithTask(session_->uploadTaskWithStreamedRequest(request), progress, std::move(completionHandler));
}

std::shared_ptr<NSURLSessionUploadTask> NKURLSessionManager::uploadTaskWithTask(
    const std::shared_ptr<NSURLSessionUploadTask>& task, std::shared_ptr<NSProgress>* progress,
    CompletionHandler completionHandler) {
    auto delegate = NKURLSessionManagerTaskDelegate::delegateForManager(sharedFromThis<NKURLSessionManager>(),
                                                                        std::move(completionHandler));
    // When the session cannot tell the upload size, the request's Content-Length header is used: a
    // header of "2048" gives a total of 2048 units. Without the header the total stays
    // NSURLSessionTransferSizeUnknown.
    int64_t total = task->countOfBytesExpectedToSend();
    if (total == NSURLSessionTransferSizeUnknown) {
        auto request = task->originalRequest();
        auto length = request ? request->valueForHTTPHeaderField("Content-Length") : std::nullopt;
        if (length) total = Value(*length).integerValue();
    }
    auto uploadProgress = NSProgress::progressWithTotalUnitCount(total);
    uploadProgress->setPausable(true);
    std::weak_ptr<NSURLSessionUploadTask> weakTask = task;
    // Pausing or cancelling the progress suspends or cancels the task; the handlers hold the task
    // weakly, so the progress never keeps it alive.
    uploadProgress->setPausingHandler([weakTask] {
        if (auto task = weakTask.lock()) task->suspend();
    });
    uploadProgress->setCancellationHandler([weakTask] {
        if (auto task = weakTask.lock()) task->cancel();
    });
    // The delegate keeps the progress it updates from the session's sent-byte reports; the caller
    // receives the same object only if it passed a non-null out-pointer.
    delegate->uploadProgress = uploadProgress;
    if (progress) *progress = uploadProgress;
    registerTask(task, delegate);
    return task;
}

std::shared_ptr<NSURLSessionDownloadTask> NKURLSessionManager::downloadTaskWithRequest(
    const std::shared_ptr<NSURLRequest>& request, std::shared_ptr<NSProgress>* progress, DestinationBlock destination,
    CompletionHandler completionHandler) {
    return downloadTaskWithTask(session_->downloadTaskWithRequest(request), progress, std::move(destination),
                                std::move(completionHandler));
}

std::shared_ptr<NSURLSessionDownloadTask> NKURLSessionManager::downloadTaskWithResumeData(
    const NSData& resumeData, std::shared_ptr<NSProgress>* progress, DestinationBlock destination,
    CompletionHandler completionHandler) {
    return downloadTaskWithTask(session_->downloadTaskWithResumeData(resumeData), progress, std::move(destination),
                                std::move(completionHandler));
}

std::shared_ptr<NSURLSessionDownloadTask> NKURLSessionManager::downloadTaskWithTask(
    const std::shared_ptr<NSURLSessionDownloadTask>& task, std::shared_ptr<NSProgress>* progress,
    DestinationBlock destination, CompletionHandler completionHandler) {
    auto delegate = NKURLSessionManagerTaskDelegate::delegateForManager(sharedFromThis<NKURLSessionManager>(),
                                                                        std::move(completionHandler));
    delegate->downloadTaskDidFinishDownloading =
        [destination](const Session&, const DownloadTask& downloadTask, const std::shared_ptr<NSURL>& location) {
            return destination ? destination(location, downloadTask->response()) : location;
        };
    // downloadProgress is the object the delegate already made, handed out before registration so
    // the caller sees every update.
    if (progress) *progress = delegate->downloadProgress;
    registerTask(task, delegate);
    return task;
}

void NKURLSessionManager::invalidateSessionCancelingTasks(bool cancelPendingTasks) {
    // true cancels running tasks at once; false lets them finish before the session is
    // invalidated.
    if (cancelPendingTasks) {
        session_->invalidateAndCancel();
    } else {
        session_->finishTasksAndInvalidate();
    }
}

std::vector<std::shared_ptr<NSURLSessionTask>> NKURLSessionManager::tasksForKeyPath(const std::string& keyPath) const {
    std::vector<std::shared_ptr<NSURLSessionTask>> tasks;
    auto answered = dispatch_semaphore_create(0);
    // Captures locals by reference, which stays valid because this method waits on the semaphore
    // until the handler has run and signalled.
    session_->getTasksWithCompletionHandler(
        [&tasks, &keyPath, answered](const auto& dataTasks, const auto& uploadTasks, const auto& downloadTasks) {
            // "tasks" gathers all three lists, in data, upload, download order; any other key path
            // not listed here returns an empty vector.
            if (keyPath == "dataTasks" || keyPath == "tasks") tasks.insert(tasks.end(), dataTasks.begin(), dataTasks.end());
            if (keyPath == "uploadTasks" || keyPath == "tasks")
                tasks.insert(tasks.end(), uploadTasks.begin(), uploadTasks.end());
            if (keyPath == "downloadTasks" || keyPath == "tasks")
                tasks.insert(tasks.end(), downloadTasks.begin(), downloadTasks.end());
            dispatch_semaphore_signal(answered);
        });
    dispatch_semaphore_wait(answered, DISPATCH_TIME_FOREVER);
    return tasks;
}

std::vector<std::shared_ptr<NSURLSessionTask>> NKURLSessionManager::tasks() const { return tasksForKeyPath("tasks"); }
std::vector<std::shared_ptr<NSURLSessionTask>> NKURLSessionManager::dataTasks() const {
    return tasksForKeyPath("dataTasks");
}
std::vector<std::shared_ptr<NSURLSessionTask>> NKURLSessionManager::uploadTasks() const {
    return tasksForKeyPath("uploadTasks");
}
std::vector<std::shared_ptr<NSURLSessionTask>> NKURLSessionManager::downloadTasks() const {
    return tasksForKeyPath("downloadTasks");
}

// ---- The session's calls ----

void NKURLSessionManager::didBecomeInvalidWithError(const Session& session, const std::shared_ptr<NSError>& error) {
    // The user block runs before the delegates and state observations are dropped; the tokens are
    // destroyed when this function returns, after lock_ is released.
    if (auto block = blocks().sessionDidBecomeInvalid) block(session, error);
    removeAllDelegates();
    std::map<unsigned long, KVOToken> observations;
    {
        std::lock_guard lock(lock_);
        observations.swap(stateObservations_);
    }
    // The notification is posted on the thread that reports the invalidation, unlike the task
    // state notifications, which go to the main queue.
    NSNotificationCenter::defaultCenter()->postNotificationName(NKURLSessionDidInvalidateNotification, session);
}

NSURLSessionAuthChallengeDisposition NKURLSessionManager::judgeServerTrust(
    const std::shared_ptr<NSURLAuthenticationChallenge>& challenge, std::shared_ptr<NSURLCredential>* credential,
    bool alwaysUseCredential) const {
    const auto& space = challenge->protectionSpace();
    // Challenges other than server trust, or without a protection space, are left to the session's
    // default handling.
    if (!space || space->authenticationMethod() != NSURLAuthenticationMethodServerTrust)
        return NSURLSessionAuthChallengePerformDefaultHandling;
    auto policy = securityPolicy();
    // A missing policy or a failed evaluation cancels the challenge instead of falling back to
    // default handling.
    if (!policy || !policy->evaluateServerTrust(space->serverTrust(), space->host()))
        return NSURLSessionAuthChallengeCancelAuthenticationChallenge;
    *credential = NSURLCredential::credentialForTrust(space->serverTrust());
    // With alwaysUseCredential set, UseCredential is returned even when credentialForTrust gave
    // null; otherwise a null credential gives default handling. The session-level caller passes
    // false and the task-level caller true.
    if (alwaysUseCredential || *credential) return NSURLSessionAuthChallengeUseCredential;
    return NSURLSessionAuthChallengePerformDefaultHandling;
}

void NKURLSessionManager::didReceiveChallenge(const Session& session,
                                              const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                                              ChallengeHandler completionHandler) {
    std::shared_ptr<NSURLCredential> credential;
    NSURLSessionAuthChallengeDisposition disposition;
    // A user block replaces the trust evaluation entirely and fills the credential itself; the
    // credential starts null in case the block does not.
    if (auto block = blocks().sessionDidReceiveAuthenticationChallenge) {
        disposition = block(session, challenge, &credential);
    } else {
        disposition = judgeServerTrust(challenge, &credential, false);
    }
    if (completionHandler) completionHandler(disposition, credential);
}

void NKURLSessionManager::didFinishEventsForBackgroundURLSession(const Session& session) {
    if (auto block = blocks().didFinishEventsForBackgroundURLSession) block(session);
}

void NKURLSessionManager::willPerformHTTPRedirection(const Session& session, const Task& task,
                                                     const std::shared_ptr<NSHTTPURLResponse>& response,
                                                     const std::shared_ptr<NSURLRequest>& request,
                                                     RedirectHandler completionHandler) {
    // Without a redirection block the proposed request is passed on unchanged.
    std::shared_ptr<NSURLRequest> redirect = request;
    if (auto block = blocks().taskWillPerformHTTPRedirection)
        redirect = block(session, task, std::static_pointer_cast<NSURLResponse>(response), request);
    if (completionHandler) completionHandler(redirect);
}

void NKURLSessionManager::didReceiveChallenge(const Session& session, const Task& task,
                                              const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                                              ChallengeHandler completionHandler) {
    std::shared_ptr<NSURLCredential> credential;
    NSURLSessionAuthChallengeDisposition disposition;
    if (auto block = blocks().taskDidReceiveAuthenticationChallenge) {
        disposition = block(session, task, challenge, &credential);
    } else {
        disposition = judgeServerTrust(challenge, &credential, true);
    }
    if (completionHandler) completionHandler(disposition, credential);
}

void NKURLSessionManager::needNewBodyStream(const Session& session, const Task& task, BodyStreamHandler completionHandler) {
    std::shared_ptr<NSInputStream> stream;
    // A user block takes priority; without one, only a multipart body stream from the original
    // request is copied, and any other stream gives a null stream to the handler.
    if (auto block = blocks().taskNeedNewBodyStream) {
        stream = block(session, task);
    } else if (auto request = task->originalRequest()) {
        // Only a stream that can be copied can be read again from its start.
        if (auto copyable = std::dynamic_pointer_cast<NKMultipartBodyStream>(request->HTTPBodyStream()))
            stream = copyable->copy();
    }
    if (completionHandler) completionHandler(stream);
}

void NKURLSessionManager::didSendBodyData(const Session& session, const Task& task, int64_t bytesSent,
                                          int64_t totalBytesSent, int64_t totalBytesExpectedToSend) {
    // The delegate updates its progress before the user block runs, and it receives only the
    // running totals, not this call's byte count.
    if (auto delegate = delegateForTask(*task)) delegate->didSendBodyData(task, totalBytesSent, totalBytesExpectedToSend);
    if (auto block = blocks().taskDidSendBodyData)
        block(session, task, bytesSent, totalBytesSent, totalBytesExpectedToSend);
}

void NKURLSessionManager::didCompleteWithError(const Session& session, const Task& task,
                                               const std::shared_ptr<NSError>& error) {
    auto delegate = delegateForTask(*task);
    // The delegate finishes the task first and is then removed, so later callbacks with the same
    // identifier find no delegate.
    if (delegate) {
        delegate->didCompleteWithError(session, task, error);
        removeDelegateForTask(*task);
    }
    if (auto block = blocks().taskDidComplete) block(session, task, error);
    // The task's state observation is moved out under lock_ and destroyed when this function
    // returns, after the lock is released.
    KVOToken observation;
    {
        std::lock_guard lock(lock_);
        auto found = stateObservations_.find(task->taskIdentifier());
        if (found != stateObservations_.end()) {
            observation = std::move(found->second);
            stateObservations_.erase(found);
        }
    }
}

void NKURLSessionManager::didReceiveResponse(const Session& session, const DataTask& dataTask,
                                             const std::shared_ptr<NSURLResponse>& response,
                                             ResponseHandler completionHandler) {
    // Without a block the response is allowed.
    NSURLSessionResponseDisposition disposition = NSURLSessionResponseAllow;
    if (auto block = blocks().dataTaskDidReceiveResponse) disposition = block(session, dataTask, response);
    if (completionHandler) completionHandler(disposition);
}

void NKURLSessionManager::didBecomeDownloadTask(const Session& session, const DataTask& dataTask,
                                                const DownloadTask& downloadTask) {
    // On conversion the delegate moves from the data task's identifier to the download task's, and
    // the old observation is invalidated before the new task is registered. A data task without a
    // delegate only reaches the user block.
    if (auto delegate = delegateForTask(*dataTask)) {
        removeDelegateForTask(*dataTask);
        KVOToken observation;
        {
            std::lock_guard lock(lock_);
            auto found = stateObservations_.find(dataTask->taskIdentifier());
            if (found != stateObservations_.end()) {
                observation = std::move(found->second);
                stateObservations_.erase(found);
            }
        }
        observation.invalidate();
        registerTask(downloadTask, delegate);
    }
    if (auto block = blocks().dataTaskDidBecomeDownloadTask) block(session, dataTask, downloadTask);
}

void NKURLSessionManager::didReceiveData(const Session& session, const DataTask& dataTask, const NSData& data) {
    if (auto delegate = delegateForTask(*dataTask)) delegate->didReceiveData(data);
    if (auto block = blocks().dataTaskDidReceiveData) block(session, dataTask, data);
}

void NKURLSessionManager::willCacheResponse(const Session& session, const DataTask& dataTask,
                                            const std::shared_ptr<NSCachedURLResponse>& proposedResponse,
                                            CacheHandler completionHandler) {
    // Without a block the proposed cached response is stored unchanged; the block may return a
    // different one.
    auto cached = proposedResponse;
    if (auto block = blocks().dataTaskWillCacheResponse) cached = block(session, dataTask, proposedResponse);
    if (completionHandler) completionHandler(cached);
}

void NKURLSessionManager::didFinishDownloadingToURL(const Session& session, const DownloadTask& downloadTask,
                                                    const std::shared_ptr<NSURL>& location) {
    // A task with a delegate has its file handled by the delegate, and the manager-level block and
    // file move below are skipped.
    if (auto delegate = delegateForTask(*downloadTask)) {
        delegate->didFinishDownloading(session, downloadTask, location);
        return;
    }
    auto block = blocks().downloadTaskDidFinishDownloading;
    // With no block, or a block returning null, the downloaded file stays at the temporary
    // location.
    auto target = block ? block(session, downloadTask, location) : nullptr;
    if (!target) return;
    std::shared_ptr<NSError> error;
    if (!NSFileManager::defaultManager()->moveItemAtPath(location->path(), target->path(), &error)) {
        // A failed move is reported only through this notification, carrying the error's userInfo,
        // or a null Value when no error was given.
        NSNotificationCenter::defaultCenter()->postNotificationName(
            NKURLSessionDownloadTaskDidFailToMoveFileNotification, downloadTask, error ? error->userInfo() : Value());
    }
}

void NKURLSessionManager::didWriteData(const Session& session, const DownloadTask& downloadTask, int64_t bytesWritten,
                                       int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) {
    // As with uploads, the delegate sees only the running totals and is updated before the user
    // block.
    if (auto delegate = delegateForTask(*downloadTask)) delegate->didWriteData(totalBytesWritten, totalBytesExpectedToWrite);
    if (auto block = blocks().downloadTaskDidWriteData)
        block(session, downloadTask, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
}

void NKURLSessionManager::didResumeAtOffset(const Session& session, const DownloadTask& downloadTask, int64_t fileOffset,
                                            int64_t expectedTotalBytes) {
    if (auto delegate = delegateForTask(*downloadTask)) delegate->didResumeAtOffset(fileOffset, expectedTotalBytes);
    if (auto block = blocks().downloadTaskDidResume) block(session, downloadTask, fileOffset, expectedTotalBytes);
}

// ---- Copying, archiving, description ----

std::shared_ptr<NKURLSessionManager> NKURLSessionManager::copy() const { return create(sessionConfiguration_); }

std::string NKURLSessionManager::description() const {
    return fmt::format("<{}: {}, session: {}, operationQueue: {}>", className(), static_cast<const void*>(this),
                       session_ ? session_->description() : "(null)", operationQueue_->description());
}

void NKURLSessionManager::encodeWithCoder(NSCoder& coder) const {
    // Only the configuration is archived, so initWithCoder restores it and leaves every other
    // setting at its default.
    coder.encodeObject(Value(sessionConfiguration_), "sessionConfiguration");
}

std::shared_ptr<NKURLSessionManager> NKURLSessionManager::initWithCoder(NSCoder& decoder) {
    // A missing or wrong-class configuration in the archive gives nullptr, which initialisation
    // replaces with the default configuration.
    return create(decoder.decodeObjectOfClass<NSURLSessionConfiguration>("sessionConfiguration"));
}
