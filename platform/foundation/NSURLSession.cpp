// A URL session: making tasks, the delegate queue's work, the running tasks
// and their host slots, invalidation. A task's own load is
// NSURLSessionTask.cpp; its transfer URLSessionTransfer.cpp.

#include "platform/foundation/NSURLSession.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSMachPort.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLSessionConfiguration.h"
#include "platform/foundation/NSURLSessionDelegate.h"
#include "platform/foundation/URLLoadingErrors.h"
#include "platform/foundation/URLSessionResumeData.h"

namespace {

// Guards chosenNetworkThread() for both the lazy creation in currentNetworkThread() and the
// replacement by setNetworkThread().
std::mutex networkThreadMutex;
std::shared_ptr<NSThread>& chosenNetworkThread() {
    // The shared_ptr is allocated once and never freed, so it is not destroyed at exit while the
    // thread it names may still be running.
    static auto* thread = new std::shared_ptr<NSThread>();
    return *thread;
}

std::shared_ptr<NSThread> currentNetworkThread() {
    std::lock_guard lock(networkThreadMutex);
    auto& thread = chosenNetworkThread();
    // The thread is made on first use and then shared by every session created until
    // setNetworkThread() replaces it; a session keeps the thread it got at creation in
    // networkThread_.
    if (!thread) {
        thread = NSThread::create([] {
            // A port keeps the default mode from running dry, so the loop turns for ever.
            auto runLoop = NSRunLoop::currentRunLoop();
            runLoop->addPort(NSMachPort::port(), NSDefaultRunLoopMode);
            for (;;) runLoop->run();
        });
        thread->setName("URL session loading");
        thread->start();
    }
    return thread;
}

// Tasks to one server share its slots: scheme, host and port.
std::string hostKeyOf(const std::shared_ptr<NSURLRequest>& request) {
    const auto& URL = request ? request->URL() : nullptr;
    // A null request or a request without a URL gives the empty key, so all such tasks count
    // against one shared group of slots; a missing port is written as 0.
    if (!URL) return {};
    return fmt::format("{}://{}:{}", URL->scheme().value_or(""), URL->host().value_or(""), URL->port().value_or(0));
}

}  // namespace

// delegate_ is a weak reference; the session holds the delegate strongly only through
// delegateWhileBusy_, while tasks run or invalidation is pending.
NSURLSession::NSURLSession(Passkey, std::shared_ptr<NSURLSessionConfiguration> configuration,
                           const std::shared_ptr<NSURLSessionDelegate>& delegate,
                           std::shared_ptr<NSOperationQueue> delegateQueue, std::shared_ptr<NSThread> networkThread)
    : configuration_(std::move(configuration)),
      delegateQueue_(std::move(delegateQueue)),
      networkThread_(std::move(networkThread)),
      delegate_(delegate) {}

NSURLSession::~NSURLSession() = default;

std::shared_ptr<NSURLSession> NSURLSession::sharedSession() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static dispatch_once_t once;
    static std::shared_ptr<NSURLSession>* session = nullptr;
    // dispatch_once gives concurrent first callers the one session made here, with the default
    // configuration, no delegate and a private serial queue.
    dispatch_once(&once, [] {
        session = new std::shared_ptr<NSURLSession>(sessionWithConfiguration(nullptr, nullptr, nullptr));
    });
    return *session;
}

std::shared_ptr<NSURLSession> NSURLSession::sessionWithConfiguration(
    const std::shared_ptr<NSURLSessionConfiguration>& configuration) {
    return sessionWithConfiguration(configuration, nullptr, nullptr);
}

std::shared_ptr<NSURLSession> NSURLSession::sessionWithConfiguration(
    const std::shared_ptr<NSURLSessionConfiguration>& configuration,
    const std::shared_ptr<NSURLSessionDelegate>& delegate, std::shared_ptr<NSOperationQueue> delegateQueue) {
    // The configuration is copied so later changes by the caller do not reach the session;
    // configuration() likewise hands out copies, never configuration_ itself.
    auto copied = configuration ? configuration->copy() : NSURLSessionConfiguration::defaultSessionConfiguration();
    if (!delegateQueue) {
        delegateQueue = std::make_shared<NSOperationQueue>();
        delegateQueue->setMaxConcurrentOperationCount(1);
    }
    return std::make_shared<NSURLSession>(Passkey{}, std::move(copied), delegate, std::move(delegateQueue),
                                          currentNetworkThread());
}

void NSURLSession::setNetworkThread(std::shared_ptr<NSThread> thread) {
    std::lock_guard lock(networkThreadMutex);
    chosenNetworkThread() = std::move(thread);
}

std::shared_ptr<NSURLSessionConfiguration> NSURLSession::configuration() const { return configuration_->copy(); }

std::shared_ptr<NSURLSessionDelegate> NSURLSession::delegate() const {
    std::lock_guard lock(mutex_);
    // While busy the pinned strong reference answers; otherwise the weak one, which is null once
    // the caller has released the delegate or the session has become invalid.
    return delegateWhileBusy_ ? delegateWhileBusy_ : delegate_.lock();
}

std::string NSURLSession::sessionDescription() const {
    std::lock_guard lock(mutex_);
    return sessionDescription_;
}

void NSURLSession::setSessionDescription(std::string description) {
    std::lock_guard lock(mutex_);
    sessionDescription_ = std::move(description);
}

std::string NSURLSession::description() const {
    return fmt::format("<NSURLSession: {}>", static_cast<const void*>(this));
}

std::shared_ptr<NSRunLoop> NSURLSession::networkRunLoop() const { return networkThread_->runLoop(); }

// ---- Making tasks ----

template <typename Task>
std::shared_ptr<Task> NSURLSession::makeTask(NSURLSessionTask::Kind kind, const std::shared_ptr<NSURLRequest>& request,
                                             std::shared_ptr<NSURLRequest> applied) {
    unsigned long identifier = 0;
    {
        // The identifier and the invalidation check share one lock, so no task is numbered after
        // invalidation began; identifiers start at 1 and increase per session.
        std::lock_guard lock(mutex_);
        if (invalidating_ || invalidated_)
            NSException::raise(NSInternalInconsistencyException, "task made in a session that was invalidated");
        identifier = ++nextIdentifier_;
    }
    auto task = std::make_shared<Task>(NSURLSessionTask::Passkey{}, sharedFromThis<NSURLSession>(), identifier, kind,
                                       request ? request->copy() : nullptr, std::move(applied));
    // hostKey_ follows the task's current request as set by its constructor and decides which host
    // slots the task competes for in startTask().
    task->hostKey_ = hostKeyOf(task->currentRequest_);
    return task;
}

void NSURLSession::registerTask(const std::shared_ptr<NSURLSessionTask>& task) {
    std::lock_guard lock(mutex_);
    tasks_[task->taskIdentifier()] = task;
}

std::shared_ptr<NSURLSessionDataTask> NSURLSession::dataTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                        DataCompletionHandler completionHandler) {
    auto task = makeTask<NSURLSessionDataTask>(NSURLSessionTask::Kind::Data, request,
                                               configuration_->requestByApplyingSettings(request));
    task->dataCompletion_ = std::move(completionHandler);
    registerTask(task);
    return task;
}

std::shared_ptr<NSURLSessionDataTask> NSURLSession::dataTaskWithURL(const std::shared_ptr<NSURL>& URL,
                                                                    DataCompletionHandler completionHandler) {
    return dataTaskWithRequest(NSURLRequest::requestWithURL(URL), std::move(completionHandler));
}

std::shared_ptr<NSURLSessionUploadTask> NSURLSession::uploadTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                            const std::shared_ptr<NSURL>& fileURL,
                                                                            DataCompletionHandler completionHandler) {
    auto applied = configuration_->requestByApplyingSettings(request);
    std::shared_ptr<NSError> error;
    int64_t length = NSURLSessionTransferSizeUnknown;
    // A null applied request skips the file check entirely and leaves the task with no creation
    // error.
    if (applied) {
        auto withFile = applied->mutableCopy();
        struct stat info {};
        std::string path = fileURL && fileURL->isFileURL() ? fileURL->path() : std::string();
        // The file must exist and be a regular file; a directory, a missing path or a non-file URL
        // all end as NSURLErrorFileDoesNotExist, and length stays NSURLSessionTransferSizeUnknown.
        if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            error = URLLoadingError(NSURLErrorFileDoesNotExist, request->URL());
        } else {
            // For a 2048-byte file, expectedToSend_ becomes 2048 and the request carries
            // Content-Length 2048 with the file as its body stream.
            length = info.st_size;
            withFile->setHTTPBodyStream(NSInputStream::inputStreamWithFileAtPath(path));
            withFile->setValue(std::to_string(length), "Content-Length");
        }
        // On failure the request is still replaced by the copy, which then has no file body; the
        // error is kept in creationError_ and nothing is raised here.
        applied = withFile;
    }
    auto task = makeTask<NSURLSessionUploadTask>(NSURLSessionTask::Kind::Upload, request, applied);
    task->dataCompletion_ = std::move(completionHandler);
    task->creationError_ = error;
    task->expectedToSend_ = length;
    registerTask(task);
    return task;
}

std::shared_ptr<NSURLSessionUploadTask> NSURLSession::uploadTaskWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                            const NSData& bodyData,
                                                                            DataCompletionHandler completionHandler) {
    auto applied = configuration_->requestByApplyingSettings(request);
    if (applied) {
        auto withBody = applied->mutableCopy();
        // setHTTPBody drops any body stream the original request had, so these bytes become the
        // only body.
        withBody->setHTTPBody(bodyData);
        applied = withBody;
    }
    auto task = makeTask<NSURLSessionUploadTask>(NSURLSessionTask::Kind::Upload, request, applied);
    task->dataCompletion_ = std::move(completionHandler);
    task->expectedToSend_ = static_cast<int64_t>(bodyData.length());
    registerTask(task);
    return task;
}

std::shared_ptr<NSURLSessionUploadTask> NSURLSession::uploadTaskWithStreamedRequest(
    const std::shared_ptr<NSURLRequest>& request) {
    auto task = makeTask<NSURLSessionUploadTask>(NSURLSessionTask::Kind::Upload, request,
                                                 configuration_->requestByApplyingSettings(request));
    task->streamed_ = true;
    registerTask(task);
    return task;
}

std::shared_ptr<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithRequest(
    const std::shared_ptr<NSURLRequest>& request, DownloadCompletionHandler completionHandler) {
    auto task = makeTask<NSURLSessionDownloadTask>(NSURLSessionTask::Kind::Download, request,
                                                   configuration_->requestByApplyingSettings(request));
    task->downloadCompletion_ = std::move(completionHandler);
    registerTask(task);
    return task;
}

std::shared_ptr<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithURL(const std::shared_ptr<NSURL>& URL,
                                                                            DownloadCompletionHandler completionHandler) {
    return downloadTaskWithRequest(NSURLRequest::requestWithURL(URL), std::move(completionHandler));
}

std::shared_ptr<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithResumeData(
    const NSData& resumeData, DownloadCompletionHandler completionHandler) {
    auto parsed = URLSessionResumeData::read(resumeData);
    std::shared_ptr<NSURLRequest> request;
    std::shared_ptr<NSURLRequest> applied;
    // Unreadable resume data still yields a task, with a null request and
    // NSURLErrorCannotResumeDownload as its creation error.
    if (parsed) {
        request = NSURLRequest::requestWithURL(parsed->URL);
        auto ranged = configuration_->requestByApplyingSettings(request)->mutableCopy();
        // The Range asks for the rest of the file: with 1000 bytes already received it reads
        // "bytes=1000-".
        ranged->setValue(fmt::format("bytes={}-", parsed->bytesReceived), "Range");
        // If-Range prefers the entity tag and falls back to the last-modified date; with neither,
        // the range is sent without a condition.
        if (parsed->entityTag) {
            ranged->setValue(*parsed->entityTag, "If-Range");
        } else if (parsed->lastModified) {
            ranged->setValue(*parsed->lastModified, "If-Range");
        }
        applied = ranged;
    }
    auto task = makeTask<NSURLSessionDownloadTask>(NSURLSessionTask::Kind::Download, request, applied);
    task->downloadCompletion_ = std::move(completionHandler);
    if (parsed) {
        // The saved file path, offset and validators are copied onto the task, and fromResumeData_
        // marks it as a resumed download.
        task->filePath_ = parsed->filePath;
        task->resumeOffset_ = parsed->bytesReceived;
        task->entityTag_ = parsed->entityTag;
        task->lastModified_ = parsed->lastModified;
        task->fromResumeData_ = true;
    } else {
        task->creationError_ = URLLoadingError(NSURLErrorCannotResumeDownload, nullptr);
    }
    registerTask(task);
    return task;
}

// ---- The delegate queue ----

void NSURLSession::enqueueDelegateWork(std::function<void()> work) {
    {
        // work_ is first in, first out and draining_ says a drain is already queued or running, so
        // a session has at most one drain operation at a time, even on a concurrent delegate
        // queue.
        std::lock_guard lock(workMutex_);
        work_.push_back(std::move(work));
        if (draining_) return;
        draining_ = true;
    }
    auto self = sharedFromThis<NSURLSession>();
    // The block holds the session, so it stays alive until its queued work has run.
    delegateQueue_->addOperationWithBlock([self] { self->drainDelegateWork(); });
}

void NSURLSession::drainDelegateWork() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(workMutex_);
            // draining_ is cleared under the same lock that guards work_, so work added
            // concurrently either lands before this check or starts a new drain; none is stranded.
            if (work_.empty()) {
                draining_ = false;
                return;
            }
            work = std::move(work_.front());
            work_.pop_front();
        }
        // Work runs outside the lock, so it may enqueue more work, which this same loop then picks
        // up.
        work();
    }
}

// ---- Running tasks ----

void NSURLSession::trackTask(const std::shared_ptr<NSURLSessionTask>& task) {
    std::lock_guard lock(mutex_);
    running_[task->taskIdentifier()] = task;
    // Once invalid the session is done: nothing may hold it again.
    if (!selfWhileBusy_ && !invalidated_) {
        // The first task to run pins the session and its delegate strongly, so both outlive the
        // caller's references until taskDidComplete() releases them.
        selfWhileBusy_ = sharedFromThis<NSURLSession>();
        delegateWhileBusy_ = delegate_.lock();
    }
}

void NSURLSession::startTask(const std::shared_ptr<NSURLSessionTask>& task) {
    trackTask(task);
    bool startNow = false;
    {
        std::lock_guard lock(mutex_);
        // Slots are counted per host key; with HTTPMaximumConnectionsPerHost() of 2, a third task
        // to the same key waits in waitingForHost_ until one of the first two completes.
        long& inUse = hostSlotsInUse_[task->hostKey_];
        if (inUse < configuration_->HTTPMaximumConnectionsPerHost()) {
            ++inUse;
            task->holdsHostSlot_ = true;
            startNow = true;
        } else {
            waitingForHost_.push_back(task);
        }
    }
    if (startNow) task->startTransfer();
}

void NSURLSession::taskDidComplete(const std::shared_ptr<NSURLSessionTask>& task) {
    std::shared_ptr<NSURLSessionTask> next;
    // keepAlive and delegate receive the pins inside the lock but are released only when this
    // function returns, after the lock is gone and after becomeInvalidIfDone() has run on a
    // still-living session.
    std::shared_ptr<NSURLSession> keepAlive;
    std::shared_ptr<NSURLSessionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        running_.erase(task->taskIdentifier());
        tasks_.erase(task->taskIdentifier());
        // Only a task holding a slot frees one; a task still waiting holds none and leaves the
        // waiting list later, when a scan finds it no longer running.
        if (task->holdsHostSlot_) {
            task->holdsHostSlot_ = false;
            --hostSlotsInUse_[task->hostKey_];
            for (auto it = waitingForHost_.begin(); it != waitingForHost_.end();) {
                auto waiting = it->lock();
                // Entries whose task is gone or no longer running, such as ones cancelled while
                // waiting, are dropped as the scan passes them.
                if (!waiting || !running_.contains(waiting->taskIdentifier())) {
                    it = waitingForHost_.erase(it);
                    continue;
                }
                if (waiting->hostKey_ != task->hostKey_) {
                    ++it;
                    continue;
                }
                // The freed slot goes straight to the first waiting task for the same host: with a
                // limit of 1 the count goes from 1 to 0 and back to 1, and the woken task starts
                // below.
                waitingForHost_.erase(it);
                ++hostSlotsInUse_[waiting->hostKey_];
                waiting->holdsHostSlot_ = true;
                next = waiting;
                break;
            }
        }
        // During invalidation the pins stay, since becomeInvalidIfDone() moves them into the
        // invalidation callback.
        if (running_.empty() && !invalidating_) {
            keepAlive.swap(selfWhileBusy_);
            delegate.swap(delegateWhileBusy_);
        }
    }
    if (next) next->startTransfer();
    becomeInvalidIfDone();
}

std::shared_ptr<NSURLSessionDownloadTask> NSURLSession::adoptAsDownload(const std::shared_ptr<NSURLSessionTask>& dataTask) {
    unsigned long identifier = 0;
    {
        std::lock_guard lock(mutex_);
        identifier = ++nextIdentifier_;
    }
    // The download gets a fresh identifier but keeps the data task's original and current
    // requests.
    auto download = std::make_shared<NSURLSessionDownloadTask>(NSURLSessionTask::Passkey{},
                                                               sharedFromThis<NSURLSession>(), identifier,
                                                               NSURLSessionTask::Kind::Download,
                                                               dataTask->originalRequest(), dataTask->currentRequest());
    std::lock_guard lock(mutex_);
    download->hostKey_ = dataTask->hostKey_;
    // The host slot moves with the transfer, so the per-host count is unchanged by the handover.
    download->holdsHostSlot_ = dataTask->holdsHostSlot_;
    dataTask->holdsHostSlot_ = false;
    // The data task leaves both maps and the download takes its place under the same lock, so
    // running_ never goes empty during the handover.
    tasks_.erase(dataTask->taskIdentifier());
    running_.erase(dataTask->taskIdentifier());
    tasks_[identifier] = download;
    running_[identifier] = download;
    return download;
}

// ---- Invalidation ----

void NSURLSession::finishTasksAndInvalidate() {
    {
        std::lock_guard lock(mutex_);
        // A second call, or one after invalidateAndCancel(), does nothing.
        if (invalidating_) return;
        invalidating_ = true;
        // Pinning here lets didBecomeInvalidWithError reach the delegate even when no task was
        // running to pin it.
        if (!selfWhileBusy_) {
            selfWhileBusy_ = sharedFromThis<NSURLSession>();
            delegateWhileBusy_ = delegate_.lock();
        }
    }
    becomeInvalidIfDone();
}

void NSURLSession::invalidateAndCancel() {
    std::vector<std::shared_ptr<NSURLSessionTask>> live;
    {
        std::lock_guard lock(mutex_);
        // Tasks are collected under the lock and cancelled only after it is released; tasks
        // already destroyed are skipped.
        for (const auto& [identifier, weak] : tasks_)
            if (auto task = weak.lock()) live.push_back(task);
    }
    // Tasks that never started count as running from here, so that the
    // session becomes invalid only after each of them has completed.
    for (const auto& task : live) task->markTracked();
    finishTasksAndInvalidate();
    for (const auto& task : live) task->cancel();
}

void NSURLSession::becomeInvalidIfDone() {
    std::shared_ptr<NSURLSessionDelegate> delegate;
    std::shared_ptr<NSURLSession> self;
    {
        std::lock_guard lock(mutex_);
        // The check and the setting of invalidated_ share one lock, so didBecomeInvalidWithError
        // is queued at most once.
        if (!invalidating_ || invalidated_ || !running_.empty()) return;
        invalidated_ = true;
        delegate.swap(delegateWhileBusy_);
        self.swap(selfWhileBusy_);
        // From here delegate() returns nullptr, and the pins move into the block below, which
        // keeps session and delegate alive until the callback has run.
        delegate_.reset();
    }
    // Through the delegate queue, after every call about the tasks.
    enqueueDelegateWork([self, delegate] {
        if (delegate) delegate->didBecomeInvalidWithError(self, nullptr);
    });
}

void NSURLSession::getTasksWithCompletionHandler(TasksHandler completionHandler) {
    auto self = sharedFromThis<NSURLSession>();
    // The snapshot is taken on the delegate queue, after any delegate work queued earlier, and
    // completed tasks are absent since taskDidComplete() removed them from tasks_.
    enqueueDelegateWork([self, completionHandler = std::move(completionHandler)] {
        std::vector<std::shared_ptr<NSURLSessionDataTask>> data;
        std::vector<std::shared_ptr<NSURLSessionUploadTask>> upload;
        std::vector<std::shared_ptr<NSURLSessionDownloadTask>> download;
        {
            std::lock_guard lock(self->mutex_);
            for (const auto& [identifier, weak] : self->tasks_) {
                auto task = weak.lock();
                if (!task) continue;
                // Upload is tested before data, so a task that would match both casts is listed
                // only as an upload.
                if (auto uploadTask = std::dynamic_pointer_cast<NSURLSessionUploadTask>(task)) {
                    upload.push_back(uploadTask);
                } else if (auto dataTask = std::dynamic_pointer_cast<NSURLSessionDataTask>(task)) {
                    data.push_back(dataTask);
                } else if (auto downloadTask = std::dynamic_pointer_cast<NSURLSessionDownloadTask>(task)) {
                    download.push_back(downloadTask);
                }
            }
        }
        if (completionHandler) completionHandler(data, upload, download);
    });
}
