/*
 * Runs one URL load as an NSOperation whose connection lives on a single shared network thread,
 * whose run loop never stops. start moves the operation from ready to executing and queues
 * operationDidStart on that thread. operationDidStart creates the connection and schedules it,
 * together with the output stream, in the configured run-loop modes. The connection callbacks then
 * write the body into the output stream and report progress on the main queue, ending in
 * connectionDidFinishLoading or didFailWithError, each of which sets the finished state. setState
 * allows only the transitions listed in transitionAllowed and sends key-value notices for the old
 * and new state keys. lock_ guards most fields, while completionLock_ guards the completion queue
 * and group. Pausing cancels the connection but keeps the bytes already received; archiving stores
 * those bytes, so a decoded operation's output stream begins with them.
 */
#include "networking/http/NKURLConnectionOperation.h"

#include <fmt/format.h>

#include <cstring>
#include <thread>

#include "networking/http/NKSecurityPolicy.h"
#include "networking/http/NKURLLoadingArchiving.h"
#include "platform/foundation/NSBlockOperation.h"
#include "platform/foundation/NSCachedURLResponse.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSMachPort.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOutputStream.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLAuthenticationChallenge.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLCredential.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLProtectionSpace.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/URLResponseLimit.h"
#include "platform/ui/UIApplication.h"

namespace {

// Registers initWithCoder under the class name, so a decoder can recreate archived operations by
// that name.
const NSCodingRegistration registration("NKURLConnectionOperation", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKURLConnectionOperation::initWithCoder(decoder);
});

// How far a body of unknown length grows in memory by itself before it is
// given room up to the limit.
constexpr uint64_t kGrowthBeforeReserving = 1 << 20;
// Room is never asked for beyond this (a limit may be set far higher).
constexpr uint64_t kLargestReservation = uint64_t{1} << 30;

// A length above the largest reservation reserves nothing, and the stream then grows by itself.
// For example, a 4 GiB limit asks for no room.
void reserveRoom(NSOutputStream& stream, uint64_t length) {
    if (length <= kLargestReservation) stream.reserveMemory(static_cast<std::size_t>(length));
}

// The platform's code for a body that could not be written where it was asked to go.
constexpr long kCannotWriteToFile = -3003;

// Gives the key-value key for each state. Any other value, including the initial 0 before the
// first setState, maps to "state".
const char* keyForState(int32_t state) {
    switch (state) {
    case NKOperationPausedState:
        return "isPaused";
    case NKOperationReadyState:
        return "isReady";
    case NKOperationExecutingState:
        return "isExecuting";
    case NKOperationFinishedState:
        return "isFinished";
    default:
        return "state";
    }
}

// Paused goes only to ready. Ready goes to executing, to paused, or to finished but only when
// cancelled. Executing goes to finished or to paused. Finished is final. Any other starting value,
// such as the initial 0, allows every target, which lets the constructor's setState(Ready)
// through. Example: Ready to Finished without a cancel is refused.
bool transitionAllowed(int32_t from, int32_t to, bool cancelled) {
    switch (from) {
    case NKOperationPausedState:
        return to == NKOperationReadyState;
    case NKOperationReadyState:
        return to == NKOperationExecutingState || to == NKOperationPausedState ||
               (to == NKOperationFinishedState && cancelled);
    case NKOperationExecutingState:
        return to == NKOperationFinishedState || to == NKOperationPausedState;
    case NKOperationFinishedState:
        return false;
    default:
        return true;
    }
}

// Both are never destroyed: loads still finishing on other threads while the
// process exits reach them after static destructors have run.
const dispatch_group_t& defaultCompletionGroup() {
    // Used by every operation that has no completion group of its own.
    static const auto* group = new dispatch_group_t(dispatch_group_create());
    return *group;
}

const dispatch_queue_t& completionCleanupQueue() {
    // Concurrent; it only runs the blocks that drop completion blocks after they have run.
    static const auto* queue = new dispatch_queue_t(
        dispatch_queue_create("com.vessamont.networking.operation.queue", DISPATCH_QUEUE_CONCURRENT));
    return *queue;
}

// True on a worker running a block of the default global queue, where
// NSOperation starts completion blocks.
bool onDefaultGlobalQueue() {
    // The global queue's label is read once. The match is made by label text, so any queue with
    // the same label also counts.
    static const char* const label =
        dispatch_queue_get_label(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0));
    return std::strcmp(dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL), label) == 0;
}

std::shared_ptr<NSError> bodyWriteError(const std::shared_ptr<NSOutputStream>& stream,
                                        const std::shared_ptr<NSURLRequest>& request) {
    // The stream's own error is preferred. Otherwise a generic cannot-write error is built,
    // carrying the failing URL when the request has one.
    if (stream && stream->streamError()) return stream->streamError();
    Value userInfo = Value::dictionary({{NSLocalizedDescriptionKey, Value("The response body could not be written.")}});
    if (request && request->URL()) userInfo.set(NSURLErrorFailingURLErrorKey, Value(request->URL()));
    return NSError::errorWithDomain(NSURLErrorDomain, kCannotWriteToFile, std::move(userInfo));
}

}  // namespace

// Starts with the default policy (accept what the platform accepts) and the common run-loop modes.
// The first setState goes from 0 to ready.
NKURLConnectionOperation::NKURLConnectionOperation(std::shared_ptr<NSURLRequest> request)
    : request_(std::move(request)), runLoopModes_{NSRunLoopCommonModes}, securityPolicy_(NKSecurityPolicy::defaultPolicy()) {
    setState(NKOperationReadyState);
}

// Closes the output stream and ends the background task if the operation still holds it.
NKURLConnectionOperation::~NKURLConnectionOperation() {
    if (outputStream_) outputStream_->close();
    endBackgroundTask();
}

void NKURLConnectionOperation::setShouldExecuteAsBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    std::lock_guard guard(lock_);
    // Only one background task per operation: a second call keeps the first task and its handler.
    if (backgroundTaskIdentifier_ != UIBackgroundTaskInvalid) return;
    // The application keeps the expiration handler: it must not keep the operation alive.
    std::weak_ptr<NKURLConnectionOperation> weakSelf = sharedFromThis<NKURLConnectionOperation>();
    backgroundTaskIdentifier_ = UIApplication::sharedApplication()->beginBackgroundTaskWithExpirationHandler(
        [weakSelf, handler = std::move(handler)] {
            // The caller's handler runs first, then the operation is cancelled and its task ended.
            // If the operation is already gone, only the handler runs.
            if (handler) handler();
            if (auto self = weakSelf.lock()) {
                self->cancel();
                self->endBackgroundTask();
            }
        });
}

unsigned long NKURLConnectionOperation::backgroundTaskIdentifier() const {
    std::lock_guard guard(lock_);
    return backgroundTaskIdentifier_;
}

void NKURLConnectionOperation::endBackgroundTask() {
    UIBackgroundTaskIdentifier identifier = UIBackgroundTaskInvalid;
    {
        std::lock_guard guard(lock_);
        // The swap under the lock hands the identifier to a single caller, so expiration and
        // destruction racing each other end the task only once.
        std::swap(identifier, backgroundTaskIdentifier_);
    }
    if (identifier != UIBackgroundTaskInvalid) UIApplication::sharedApplication()->endBackgroundTask(identifier);
}

std::shared_ptr<NSThread> NKURLConnectionOperation::networkRequestThread() {
    // Never destroyed: the thread runs until the process ends.
    static dispatch_once_t once;
    static std::shared_ptr<NSThread>* thread = nullptr;
    // dispatch_once creates and starts the thread exactly once, and every operation shares it.
    dispatch_once(&once, [] {
        thread = new std::shared_ptr<NSThread>(NSThread::create([] {
            // A port keeps the default mode from running dry, so the loop turns for ever.
            auto runLoop = NSRunLoop::currentRunLoop();
            runLoop->addPort(NSMachPort::port(), NSDefaultRunLoopMode);
            // The loop restarts run() whenever it returns.
            for (;;) runLoop->run();
        }));
        (*thread)->setName("Netkit");
        (*thread)->start();
    });
    return *thread;
}

void NKURLConnectionOperation::performOnNetworkThread(std::function<void()> block) {
    const auto modes = runLoopModes();
    // The modes are read when the call is made, so a later setRunLoopModes does not affect a block
    // already queued.
    networkRequestThread()->perform(std::move(block), false, std::vector<std::string>(modes.begin(), modes.end()));
}

void NKURLConnectionOperation::postNotification(const char* name) {
    auto self = sharedFromThis<NKURLConnectionOperation>();
    std::string notification = name;
    // Notifications are always posted on the main queue. The captured self keeps the operation
    // alive until the notification is posted.
    dispatch_async(dispatch_get_main_queue(), [self, notification] {
        NSNotificationCenter::defaultCenter()->postNotificationName(notification, self);
    });
}

// ---- State ----

void NKURLConnectionOperation::setState(NKOperationState state) {
    const int32_t from = state_.load();
    // Setting the same state again does nothing, except for the initial 0. The cancelled flag
    // passed to the check is read at this moment.
    if (from != 0 && from == state) return;
    if (!transitionAllowed(from, state, isCancelled())) return;
    std::lock_guard guard(lock_);
    const std::string newKey = keyForState(state);
    const std::string oldKey = keyForState(from);
    // The will-notices go out for the new key and then the old one; the did-notices come in the
    // reverse order, around the single store.
    willChangeValueForKey(newKey);
    willChangeValueForKey(oldKey);
    state_.store(state);
    didChangeValueForKey(oldKey);
    didChangeValueForKey(newKey);
}

bool NKURLConnectionOperation::isReady() const {
    // Also requires NSOperation's own readiness, which covers unfinished dependencies.
    return state_.load() == NKOperationReadyState && NSOperation::isReady();
}
bool NKURLConnectionOperation::isExecuting() const { return state_.load() == NKOperationExecutingState; }
bool NKURLConnectionOperation::isFinished() const { return state_.load() == NKOperationFinishedState; }
bool NKURLConnectionOperation::isPaused() const { return state_.load() == NKOperationPausedState; }

// Exposes isPaused and the raw state as an int to key-value coding; other keys go to NSOperation.
Value NKURLConnectionOperation::valueForKey(const std::string& key) const {
    if (key == "isPaused") return isPaused();
    if (key == "state") return static_cast<int>(state_.load());
    return NSOperation::valueForKey(key);
}

void NKURLConnectionOperation::start() {
    std::lock_guard guard(lock_);
    auto self = sharedFromThis<NKURLConnectionOperation>();
    // An operation cancelled before start still goes to the network thread: cancelConnection finds
    // no connection, stores the cancelled error and finishes, since ready to finished is allowed
    // when cancelled. An operation that is not ready, such as one paused or already executing, is
    // left unchanged.
    if (isCancelled()) {
        performOnNetworkThread([self] { self->cancelConnection(); });
    } else if (isReady()) {
        setState(NKOperationExecutingState);
        performOnNetworkThread([self] { self->operationDidStart(); });
    }
}

void NKURLConnectionOperation::operationDidStart() {
    {
        std::lock_guard guard(lock_);
        // If it was cancelled between start and here, no connection is made. cancel() on an
        // executing operation queues cancelConnection behind this block, and that block then
        // finishes the operation.
        if (!isCancelled()) {
            auto self = std::static_pointer_cast<NSURLConnectionDelegate>(sharedFromThis<NKURLConnectionOperation>());
            connection_ = NSURLConnection::create(request_, self, false);
            auto runLoop = NSRunLoop::currentRunLoop();
            // outputStream() makes a memory stream if none was set. It is scheduled on this
            // thread's run loop in the same modes as the connection.
            auto stream = outputStream();
            for (const auto& mode : runLoopModes_) {
                connection_->scheduleInRunLoop(runLoop, mode);
                stream->scheduleInRunLoop(runLoop, mode);
            }
            // Started only after being scheduled in every mode.
            connection_->start();
        }
    }
    postNotification(NKNetworkingOperationDidStartNotification);
}

void NKURLConnectionOperation::finish() {
    setState(NKOperationFinishedState);
    postNotification(NKNetworkingOperationDidFinishNotification);
}

void NKURLConnectionOperation::cancel() {
    std::lock_guard guard(lock_);
    // A second cancel, or a cancel after finishing, does nothing. Only an executing operation
    // needs its connection torn down on the network thread; a ready one is finished by start.
    if (isFinished() || isCancelled()) return;
    NSOperation::cancel();
    if (isExecuting()) {
        auto self = sharedFromThis<NKURLConnectionOperation>();
        performOnNetworkThread([self] { self->cancelConnection(); });
    }
}

// Runs on the network thread. With a connection, it cancels the connection and reports a cancelled
// error through didFailWithError. Without one, it stores the error and finishes directly.
void NKURLConnectionOperation::cancelConnection() {
    auto URL = request() ? request()->URL() : nullptr;
    Value userInfo;
    if (URL) userInfo = Value::dictionary({{NSURLErrorFailingURLErrorKey, Value(URL)}});
    auto error = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCancelled, std::move(userInfo));
    // If the load finished while this block was queued, nothing changes and the cancelled error is
    // not stored.
    if (isFinished()) return;
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard guard(lock_);
        connection = connection_;
    }
    if (connection) {
        connection->cancel();
        didFailWithError(*connection, error);
    } else {
        {
            std::lock_guard guard(lock_);
            error_ = error;
        }
        finish();
    }
}

void NKURLConnectionOperation::pause() {
    if (isPaused() || isFinished() || isCancelled()) return;
    std::lock_guard guard(lock_);
    // An executing operation has its connection cancelled on the network thread, while its output
    // stream and the bytes in it are kept. Both ready and executing may move to paused.
    if (isExecuting()) {
        auto self = sharedFromThis<NKURLConnectionOperation>();
        performOnNetworkThread([self] { self->operationDidPause(); });
        postNotification(NKNetworkingOperationDidFinishNotification);
    }
    setState(NKOperationPausedState);
}

void NKURLConnectionOperation::operationDidPause() {
    std::lock_guard guard(lock_);
    // The connection is cancelled but left in connection_, and didFailWithError is not called, so
    // the state stays paused and the stream stays open.
    if (connection_) connection_->cancel();
}

void NKURLConnectionOperation::resume() {
    if (!isPaused()) return;
    std::lock_guard guard(lock_);
    // Paused moves back to ready, and start then makes a new connection from the current request.
    // The kept output stream receives the new bytes after the earlier ones.
    setState(NKOperationReadyState);
    start();
}

// ---- Values ----

std::shared_ptr<NSURLRequest> NKURLConnectionOperation::request() const {
    std::lock_guard guard(lock_);
    return request_;
}

void NKURLConnectionOperation::setRequest(std::shared_ptr<NSURLRequest> request) {
    std::lock_guard guard(lock_);
    request_ = std::move(request);
}

std::shared_ptr<NSURLResponse> NKURLConnectionOperation::response() const {
    std::lock_guard guard(lock_);
    return response_;
}

std::shared_ptr<NSError> NKURLConnectionOperation::error() const {
    std::lock_guard guard(lock_);
    return error_;
}

std::optional<NSData> NKURLConnectionOperation::responseData() const {
    std::lock_guard guard(lock_);
    return responseData_;
}

int64_t NKURLConnectionOperation::totalBytesRead() const {
    std::lock_guard guard(lock_);
    return totalBytesRead_;
}

NSStringEncoding NKURLConnectionOperation::responseStringEncoding() {
    std::lock_guard guard(lock_);
    // Computed once, on the first call after a response, and 0 means not yet computed. The
    // response's IANA charset name is used when it is known; a missing or unknown name falls back
    // to UTF-8.
    if (responseStringEncoding_ == 0 && response_) {
        NSStringEncoding encoding = NSUTF8StringEncoding;
        if (const auto& name = response_->textEncodingName())
            if (auto named = NSStringEncodingFromIANACharSetName(*name)) encoding = *named;
        responseStringEncoding_ = encoding;
    }
    return responseStringEncoding_;
}

std::optional<std::string> NKURLConnectionOperation::responseString() {
    std::lock_guard guard(lock_);
    // Decoded once and cached; it stays nullopt until both a response and the response data exist.
    if (!responseString_ && response_ && responseData_)
        responseString_ = NSString::stringWithData(*responseData_, responseStringEncoding());
    return responseString_;
}

std::set<std::string> NKURLConnectionOperation::runLoopModes() const {
    std::lock_guard guard(lock_);
    return runLoopModes_;
}

void NKURLConnectionOperation::setRunLoopModes(std::set<std::string> modes) {
    std::lock_guard guard(lock_);
    runLoopModes_ = std::move(modes);
}

std::shared_ptr<NSURLCredential> NKURLConnectionOperation::credential() const {
    std::lock_guard guard(lock_);
    return credential_;
}

void NKURLConnectionOperation::setCredential(std::shared_ptr<NSURLCredential> credential) {
    std::lock_guard guard(lock_);
    credential_ = std::move(credential);
}

std::shared_ptr<NKSecurityPolicy> NKURLConnectionOperation::securityPolicy() const {
    std::lock_guard guard(lock_);
    return securityPolicy_;
}

void NKURLConnectionOperation::setSecurityPolicy(std::shared_ptr<NKSecurityPolicy> policy) {
    std::lock_guard guard(lock_);
    securityPolicy_ = std::move(policy);
}

std::shared_ptr<NSInputStream> NKURLConnectionOperation::inputStream() const {
    auto current = request();
    // The input stream is the request's body stream; setInputStream replaces request_ with a
    // mutable copy that carries the new stream.
    return current ? current->HTTPBodyStream() : nullptr;
}

void NKURLConnectionOperation::setInputStream(std::shared_ptr<NSInputStream> stream) {
    std::lock_guard guard(lock_);
    auto mutableRequest = request_ ? request_->mutableCopy() : std::make_shared<NSMutableURLRequest>(nullptr);
    mutableRequest->setHTTPBodyStream(std::move(stream));
    request_ = mutableRequest;
}

std::shared_ptr<NSOutputStream> NKURLConnectionOperation::outputStream() {
    std::lock_guard guard(lock_);
    // Created lazily, so every caller gets a stream; without a stream set beforehand, the body is
    // collected in memory.
    if (!outputStream_) outputStream_ = NSOutputStream::outputStreamToMemory();
    return outputStream_;
}

void NKURLConnectionOperation::setOutputStream(std::shared_ptr<NSOutputStream> stream) {
    std::lock_guard guard(lock_);
    // Setting the same stream does nothing. Otherwise the old stream is closed before it is
    // replaced.
    if (stream == outputStream_) return;
    if (outputStream_) outputStream_->close();
    outputStream_ = std::move(stream);
}

dispatch_queue_t NKURLConnectionOperation::completionQueue() const {
    // The completion queue and group are guarded by completionLock_, not lock_; copyBlocksTo calls
    // these accessors while it holds lock_.
    std::lock_guard guard(completionLock_);
    return completionQueue_;
}

void NKURLConnectionOperation::setCompletionQueue(dispatch_queue_t queue) {
    std::lock_guard guard(completionLock_);
    completionQueue_ = std::move(queue);
}

dispatch_group_t NKURLConnectionOperation::completionGroup() const {
    std::lock_guard guard(completionLock_);
    return completionGroup_;
}

void NKURLConnectionOperation::setCompletionGroup(dispatch_group_t group) {
    std::lock_guard guard(completionLock_);
    completionGroup_ = std::move(group);
}

// ---- Blocks ----

void NKURLConnectionOperation::setCompletionBlock(std::function<void()> block) {
    // Without an explicit queue, the block runs on the completion queue if one is set, and on the
    // main queue otherwise.
    setCompletionBlockOnQueue(std::move(block), nullptr);
}

void NKURLConnectionOperation::setCompletionBlockOnQueue(std::function<void()> block, dispatch_queue_t queue) {
    std::lock_guard guard(lock_);
    if (!block) {
        NSOperation::setCompletionBlock(nullptr);
        return;
    }
    std::weak_ptr<NKURLConnectionOperation> weakSelf = sharedFromThis<NKURLConnectionOperation>();
    // The wrapper is what NSOperation runs. It holds the operation only weakly, and the caller's
    // block is sent on within a group so that batches and cleanup can wait for it.
    NSOperation::setCompletionBlock([weakSelf, block, queue] {
        auto self = weakSelf.lock();
        dispatch_group_t group = self && self->completionGroup() ? self->completionGroup() : defaultCompletionGroup();
        // With an explicit queue, while already on the default global queue where NSOperation
        // starts completion blocks, the block runs synchronously on that queue, and the group is
        // entered and left around it.
        if (queue && onDefaultGlobalQueue()) {
            dispatch_group_enter(group);
            dispatch_sync(queue, block);
            dispatch_group_leave(group);
        } else {
            dispatch_queue_t target = queue;
            // Otherwise the block goes asynchronously to the explicit queue, or else to the
            // operation's completion queue, or else to the main queue.
            if (!target) target = self && self->completionQueue() ? self->completionQueue() : dispatch_get_main_queue();
            dispatch_group_async(group, target, block);
        }
        // Once the block has run, drop it and whatever it holds. When it ran
        // here and left the group empty, the cleanup runs here too, as a
        // block of its queue, rather than waking another worker for it.
        auto release = [weakSelf] {
            // Passing nullptr reaches NSOperation::setCompletionBlock(nullptr) through the
            // empty-block branch above.
            if (auto strong = weakSelf.lock()) strong->setCompletionBlock(nullptr);
        };
        // A wait with DISPATCH_TIME_NOW returns 0 only when the group is already empty.
        if (queue && onDefaultGlobalQueue() && dispatch_group_wait(group, DISPATCH_TIME_NOW) == 0) {
            dispatch_sync(completionCleanupQueue(), release);
        } else {
            dispatch_group_notify(group, completionCleanupQueue(), std::move(release));
        }
    });
}

void NKURLConnectionOperation::setUploadProgressBlock(ProgressBlock block) {
    std::lock_guard guard(lock_);
    // Blocks are stored under lock_. Each callback copies its block under the lock and calls it
    // after releasing the lock.
    uploadProgress_ = std::move(block);
}

void NKURLConnectionOperation::setDownloadProgressBlock(ProgressBlock block) {
    std::lock_guard guard(lock_);
    downloadProgress_ = std::move(block);
}

NKURLConnectionOperation::ProgressBlock NKURLConnectionOperation::uploadProgressBlock() const {
    std::lock_guard guard(lock_);
    return uploadProgress_;
}

NKURLConnectionOperation::ProgressBlock NKURLConnectionOperation::downloadProgressBlock() const {
    std::lock_guard guard(lock_);
    return downloadProgress_;
}

void NKURLConnectionOperation::setWillSendRequestForAuthenticationChallengeBlock(AuthenticationChallengeBlock block) {
    std::lock_guard guard(lock_);
    authenticationChallenge_ = std::move(block);
}

void NKURLConnectionOperation::setCacheResponseBlock(CacheResponseBlock block) {
    std::lock_guard guard(lock_);
    cacheResponse_ = std::move(block);
}

void NKURLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block) {
    std::lock_guard guard(lock_);
    redirectResponse_ = std::move(block);
}

// ---- Connection callbacks (network thread) ----

void NKURLConnectionOperation::willSendRequestForAuthenticationChallenge(
    NSURLConnection& connection, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    AuthenticationChallengeBlock block;
    {
        std::lock_guard guard(lock_);
        block = authenticationChallenge_;
    }
    // A challenge block takes over the whole challenge, and none of the handling below runs.
    if (block) {
        block(connection, challenge);
        return;
    }
    const auto& space = challenge->protectionSpace();
    const auto& sender = challenge->sender();
    // Without a sender, the challenge is left unanswered.
    if (!sender) return;
    if (space && space->authenticationMethod() == NSURLAuthenticationMethodServerTrust) {
        auto policy = securityPolicy();
        // For server trust, the trust is accepted only when a policy exists and accepts it for the
        // challenge's host. Otherwise, including when no policy is set, the challenge is
        // cancelled.
        if (policy && policy->evaluateServerTrust(space->serverTrust(), space->host()))
            sender->useCredential(NSURLCredential::credentialForTrust(space->serverTrust()), *challenge);
        else
            sender->cancelAuthenticationChallenge(*challenge);
        return;
    }
    auto given = credential();
    // For other methods, the given credential is offered only on the first attempt. After a
    // failure, the load continues without it, so a rejected credential is not sent again.
    if (challenge->previousFailureCount() == 0 && given)
        sender->useCredential(given, *challenge);
    else
        sender->continueWithoutCredentialForAuthenticationChallenge(*challenge);
}

bool NKURLConnectionOperation::connectionShouldUseCredentialStorage(NSURLConnection&) {
    return shouldUseCredentialStorage_;
}

std::shared_ptr<NSURLRequest> NKURLConnectionOperation::willSendRequest(NSURLConnection& connection,
                                                                        std::shared_ptr<NSURLRequest> request,
                                                                        const std::shared_ptr<NSURLResponse>& redirectResponse) {
    RedirectResponseBlock block;
    {
        std::lock_guard guard(lock_);
        block = redirectResponse_;
    }
    // Without a block, the redirect goes ahead with the proposed request.
    return block ? block(connection, request, redirectResponse) : request;
}

void NKURLConnectionOperation::didSendBodyData(NSURLConnection&, int64_t bytesWritten, int64_t totalBytesWritten,
                                               int64_t totalBytesExpectedToWrite) {
    ProgressBlock block;
    {
        std::lock_guard guard(lock_);
        block = uploadProgress_;
    }
    if (!block) return;
    // Upload progress is always reported on the main queue, with the chunk size cast to unsigned.
    dispatch_async(dispatch_get_main_queue(), [block, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite] {
        block(static_cast<uint64_t>(bytesWritten), totalBytesWritten, totalBytesExpectedToWrite);
    });
}

void NKURLConnectionOperation::didReceiveResponse(NSURLConnection& connection,
                                                  const std::shared_ptr<NSURLResponse>& response) {
    {
        std::lock_guard guard(lock_);
        response_ = response;
    }
    // A request that asked for the rest of a body (after a pause) may be
    // answered with the whole body: appended to the part already received
    // it would be stored twice over.
    const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    const auto current = request();
    // A 200 reply to a ranged request means the whole body again. restartBody clears what was
    // received if it can, and the load then goes on from empty. If it cannot, for example because
    // a file stream already has bytes written, the load fails with the cannot-write error.
    if (http && http->statusCode() == 200 && current && current->valueForHTTPHeaderField("Range") &&
        !restartBody()) {
        Value userInfo = Value::dictionary({{NSLocalizedDescriptionKey,
                                             Value("The server sent the whole body again; it cannot be written "
                                                   "after the part already received.")}});
        if (current->URL()) userInfo.set(NSURLErrorFailingURLErrorKey, Value(current->URL()));
        failConnection(connection, NSError::errorWithDomain(NSURLErrorDomain, kCannotWriteToFile, std::move(userInfo)));
        return;
    }
    auto stream = outputStream();
    // An announced body too long to keep fails before any of it arrives;
    // one that fits gets its room at once, so memory never holds it twice
    // while growing.
    const int64_t announced = response ? response->expectedContentLength() : -1;
    // Only a positive announced length counts: -1 (unknown) and 0 skip the checks. Example: with 4
    // KB already held and 10 MB announced, room for both is reserved. A negative held length
    // reserves nothing.
    if (announced > 0) {
        if (refuseLongBody(connection, stream, static_cast<uint64_t>(announced))) return;
        const int64_t held = stream->lengthWrittenToMemory();
        if (held >= 0) reserveRoom(*stream, static_cast<uint64_t>(held + announced));
    }
    // This flag decides whether didReceiveData later reserves room up to the limit.
    bodyLengthAnnounced_ = announced > 0;
    // Opened only after the checks. If restartBody swapped in a new stream, outputStream() above
    // returned that new stream, so it is the one opened here.
    stream->open();
}

bool NKURLConnectionOperation::refuseLongBody(NSURLConnection& connection, const std::shared_ptr<NSOutputStream>& stream,
                                              uint64_t length) {
    const int64_t held = stream->lengthWrittenToMemory();
    const uint64_t limit = maximumResponseLength();
    // The held bytes plus the new length are tested against maximumResponseLength(). A negative
    // held length is never refused.
    if (held < 0 || !URLResponseBodyExceedsLimit(static_cast<uint64_t>(held), length, limit)) return false;
    stream->takeDataWrittenToMemory();  // let go of what arrived; it will never be used
    const auto current = request();
    failConnection(connection, URLResponseTooLongError(limit, current ? current->URL() : nullptr));
    return true;
}

// Returns whether the body can start again from empty. A memory stream that is empty passes. A
// memory stream that holds bytes is replaced by a new, unopened stream, and the count is reset. A
// stream that is not in memory passes only when it has no offset, or an offset of 0 or less.
bool NKURLConnectionOperation::restartBody() {
    auto stream = outputStream();
    const Value received = stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey);
    if (!received.isData()) {
        // A file holds what was written; it is kept only if nothing was.
        const Value offset = stream->propertyForKey(NSStreamFileCurrentOffsetKey);
        return !offset.isNumber() || offset.integerValue() <= 0;
    }
    if (received.ifData()->empty()) return true;
    auto fresh = NSOutputStream::outputStreamToMemory();
    // Scheduled on the network thread's run loop in the operation's modes, as operationDidStart
    // does for the first stream.
    for (const auto& mode : runLoopModes()) fresh->scheduleInRunLoop(NSRunLoop::currentRunLoop(), mode);
    setOutputStream(fresh);
    // The count restarts with the body; where progress is reported it is kept
    // on the main queue, behind the additions already posted there.
    bool countedOnMainQueue = false;
    {
        std::lock_guard guard(lock_);
        countedOnMainQueue = static_cast<bool>(downloadProgress_);
        if (!countedOnMainQueue) totalBytesRead_ = 0;
    }
    // The reset is queued on the main queue behind the additions that didReceiveData has already
    // posted there. Example: three queued chunks of 1000 bytes each would otherwise add 3000 after
    // an immediate reset; queued behind them, the reset leaves 0.
    if (countedOnMainQueue) {
        auto self = sharedFromThis<NKURLConnectionOperation>();
        dispatch_async(dispatch_get_main_queue(), [self] {
            std::lock_guard guard(self->lock_);
            self->totalBytesRead_ = 0;
        });
    }
    return true;
}

void NKURLConnectionOperation::failConnection(NSURLConnection& connection, const std::shared_ptr<NSError>& error) {
    // The connection is cancelled first, so it reports nothing more, and then the error takes the
    // same path as a failure from the platform.
    connection.cancel();
    didFailWithError(connection, error);
}

void NKURLConnectionOperation::didReceiveData(NSURLConnection& connection, const NSData& data) {
    auto stream = outputStream();
    // Each chunk is checked, held bytes plus this chunk, before anything is written.
    if (refuseLongBody(connection, stream, data.length())) return;
    // A long body of unknown length gets room up to the limit once it is past
    // a megabyte: the pages are only taken as it is written, and growing by
    // doubling would hold one and a half times the body at each move.
    if (!bodyLengthAnnounced_ && !reservedToLimit_) {
        const int64_t held = stream->lengthWrittenToMemory();
        if (held >= 0 && static_cast<uint64_t>(held) + data.length() > kGrowthBeforeReserving) {
            reserveRoom(*stream, maximumResponseLength());
            reservedToLimit_ = true;
        }
    }
    // Yields until the stream has room, and fails the load as soon as the stream errors or is
    // neither open nor writing.
    while (!stream->hasSpaceAvailable()) {
        const auto status = stream->streamStatus();
        if (stream->streamError() || (status != NSStreamStatusOpen && status != NSStreamStatusWriting)) {
            failConnection(connection, bodyWriteError(stream, request()));
            return;
        }
        std::this_thread::yield();
    }
    // A write that fails or makes no progress ends the operation: finishing
    // with part of the body would pass a truncated reply off as complete.
    std::size_t written = 0;
    // write may take only part of the data, so the loop carries on from the offset written so far.
    while (written < data.length()) {
        const long count = stream->write(data.bytes() + written, data.length() - written);
        if (count <= 0) {
            failConnection(connection, bodyWriteError(stream, request()));
            return;
        }
        written += static_cast<std::size_t>(count);
    }

    // Without a progress block nobody waits on the main thread for the count.
    const uint64_t length = data.length();
    {
        std::lock_guard guard(lock_);
        // Without a progress block, the count is added here under the lock. With a block, it is
        // added on the main queue, so each call to the block sees the totals in order.
        if (!downloadProgress_) {
            totalBytesRead_ += static_cast<int64_t>(length);
            return;
        }
    }
    auto self = sharedFromThis<NKURLConnectionOperation>();
    dispatch_async(dispatch_get_main_queue(), [self, length] {
        ProgressBlock block;
        int64_t total = 0;
        int64_t expected = -1;
        {
            std::lock_guard guard(self->lock_);
            self->totalBytesRead_ += static_cast<int64_t>(length);
            total = self->totalBytesRead_;
            block = self->downloadProgress_;
            // The expected length comes from the response, and is -1 when there is no response.
            if (self->response_) expected = self->response_->expectedContentLength();
        }
        if (block) block(length, total, expected);
    });
}

void NKURLConnectionOperation::connectionDidFinishLoading(NSURLConnection&) {
    auto stream = outputStream();
    {
        std::lock_guard guard(lock_);
        // One copy: the stream keeps its bytes (a pause after the end still
        // measures them), and asking for its property would copy them twice.
        if (const NSData* bytes = stream->dataWrittenToMemory()) responseData_ = *bytes;
    }
    stream->close();
    finish();
    releaseConnection();
}

void NKURLConnectionOperation::didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>& error) {
    {
        std::lock_guard guard(lock_);
        // The error is stored before finish(), for the same reason as the data in
        // connectionDidFinishLoading.
        error_ = error;
    }
    outputStream()->close();
    finish();
    releaseConnection();
}

void NKURLConnectionOperation::releaseConnection() {
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard guard(lock_);
        // The connection is moved out under the lock; the local copy releases it at the end of the
        // function, after the lock is released.
        connection.swap(connection_);
    }
    // Torn down outside the lock, which the completion is about to want.
}

std::shared_ptr<NSCachedURLResponse> NKURLConnectionOperation::willCacheResponse(
    NSURLConnection& connection, std::shared_ptr<NSCachedURLResponse> cachedResponse) {
    CacheResponseBlock block;
    {
        std::lock_guard guard(lock_);
        block = cacheResponse_;
    }
    if (block) return block(connection, cachedResponse);
    // Without a block, the response is cached unless the operation was cancelled, in which case
    // nullptr is returned and nothing is cached.
    return isCancelled() ? nullptr : cachedResponse;
}

// ---- Copies, batches, description ----

void NKURLConnectionOperation::copyBlocksTo(NKURLConnectionOperation& copy) const {
    // Copies the five blocks and the completion queue and group. The completion block, credential,
    // security policy, run-loop modes and streams are not copied.
    std::lock_guard guard(lock_);
    copy.uploadProgress_ = uploadProgress_;
    copy.downloadProgress_ = downloadProgress_;
    copy.authenticationChallenge_ = authenticationChallenge_;
    copy.cacheResponse_ = cacheResponse_;
    copy.redirectResponse_ = redirectResponse_;
    copy.setCompletionQueue(completionQueue());
    copy.setCompletionGroup(completionGroup());
}

std::shared_ptr<NKURLConnectionOperation> NKURLConnectionOperation::copy() const {
    // The copy starts from the current request, in the ready state.
    auto operation = std::make_shared<NKURLConnectionOperation>(request());
    copyBlocksTo(*operation);
    return operation;
}

// ---- Archiving ----

void NKURLConnectionOperation::encodeWithCoder(NSCoder& coder) const {
    // Archiving stops a running exchange: what is kept must be able to start again.
    const_cast<NKURLConnectionOperation*>(this)->pause();
    int32_t state = state_.load();
    // Executing and paused are stored as ready, so a decoded operation can start again; finished
    // is stored as it is.
    if (state == NKOperationExecutingState || state == NKOperationPausedState) state = NKOperationReadyState;
    auto data = responseData();
    // A paused exchange keeps the part of the body received so far, which
    // the request now asks the rest of (see decodeWithCoder).
    if (!data && state == NKOperationReadyState) {
        // Without finished response data, the bytes held by a memory output stream are archived as
        // the partial body.
        const Value received = const_cast<NKURLConnectionOperation*>(this)->outputStream()->propertyForKey(
            NSStreamDataWrittenToMemoryStreamKey);
        if (const NSData* bytes = received.ifData(); bytes && !bytes->empty()) data = *bytes;
    }
    coder.encodeObject(NKArchivableURLRequest(request()), "request");
    coder.encodeInt32(state, "state");
    coder.encodeObject(NKArchivableURLResponse(response()), "response");
    coder.encodeObject(Value(error()), "error");
    coder.encodeObject(data ? Value(*data) : Value(), "responseData");
    coder.encodeInt64(totalBytesRead(), "totalBytesRead");
}

std::shared_ptr<NKURLConnectionOperation> NKURLConnectionOperation::initWithCoder(NSCoder& decoder) {
    // The request is decoded first because the constructor needs it, and decodeWithCoder reads the
    // rest.
    auto operation = std::make_shared<NKURLConnectionOperation>(decoder.decodeObjectOfClass<NSURLRequest>("request"));
    operation->decodeWithCoder(decoder);
    return operation;
}

void NKURLConnectionOperation::decodeWithCoder(NSCoder& decoder) {
    const auto state = static_cast<NKOperationState>(decoder.decodeInt32ForKey("state"));
    auto response = decoder.decodeObjectOfClass<NSURLResponse>("response");
    auto error = decoder.decodeObjectOfClass<NSError>("error");
    const Value data = decoder.decodeObjectForKey("responseData");
    const int64_t total = decoder.decodeInt64ForKey("totalBytesRead");
    // An executing state is not applied; the operation keeps the ready state set by its
    // constructor.
    if (state != NKOperationExecutingState) setState(state);
    std::lock_guard guard(lock_);
    response_ = std::move(response);
    error_ = std::move(error);
    if (const NSData* bytes = data.ifData()) {
        // For a finished operation the bytes are the response data; in any other state they seed a
        // new output stream.
        if (state == NKOperationFinishedState) {
            responseData_ = *bytes;
        } else {
            // The part of a body received before a pause: the output stream
            // starts with it, so the rest the request asks for follows it.
            auto stream = NSOutputStream::outputStreamToMemory();
            // The stream is opened and written now; operationDidStart schedules it later, when the
            // operation starts.
            stream->open();
            if (!bytes->empty()) stream->write(bytes->bytes(), bytes->length());
            outputStream_ = std::move(stream);
        }
    }
    totalBytesRead_ = total;
}

std::vector<std::shared_ptr<NSOperation>> NKURLConnectionOperation::batchOfRequestOperations(
    const std::vector<std::shared_ptr<NKURLConnectionOperation>>& operations, BatchProgressBlock progress,
    BatchCompletionBlock completion) {
    // With no operations, a single block operation calls completion with an empty list on the main
    // queue.
    if (operations.empty()) {
        return {NSBlockOperation::blockOperationWithBlock([completion] {
            dispatch_async(dispatch_get_main_queue(), [completion] {
                if (completion) completion({});
            });
        })};
    }
    auto group = dispatch_group_create();
    // When the batch operation runs, after all operations finish because of its dependencies, it
    // waits for the group to empty and then calls completion on the main queue.
    auto batch = NSBlockOperation::blockOperationWithBlock([group, completion, operations] {
        dispatch_group_notify(group, dispatch_get_main_queue(), [completion, operations] {
            if (completion) completion(operations);
        });
    });
    for (const auto& operation : operations) {
        operation->setCompletionGroup(group);
        auto original = operation->completionBlock();
        std::weak_ptr<NKURLConnectionOperation> weakOperation = operation;
        // Wraps each operation's own completion block. The wrapped block runs within the group,
        // calls the original, reports progress and leaves the group.
        operation->setCompletionBlock([weakOperation, original, group, progress, operations] {
            auto strong = weakOperation.lock();
            dispatch_queue_t queue = strong && strong->completionQueue() ? strong->completionQueue()
                                                                         : dispatch_get_main_queue();
            dispatch_group_async(group, queue, [original, group, progress, operations] {
                if (original) original();
                std::size_t finished = 0;
                // Counts the operations finished when this block runs. Example: with three
                // operations, the first completion to run reports (1, 3), or more if others have
                // finished by then.
                for (const auto& each : operations)
                    if (each->isFinished()) ++finished;
                if (progress) progress(finished, operations.size());
                dispatch_group_leave(group);
            });
        });
        // Entered once per operation, which balances the leave in its wrapped completion block.
        dispatch_group_enter(group);
        batch->addDependency(operation);
    }
    // The operations come first and the batch operation last; all of them are meant to be queued
    // together.
    std::vector<std::shared_ptr<NSOperation>> result(operations.begin(), operations.end());
    result.push_back(batch);
    return result;
}

std::string NKURLConnectionOperation::description() const {
    auto currentRequest = request();
    auto currentResponse = response();
    // Missing requests and responses are printed as "(null)", and the state is shown as its key
    // name.
    return fmt::format("<{}: {}, state: {}, cancelled: {} request: {}, response: {}>", className(),
                       static_cast<const void*>(this), keyForState(state_.load()), isCancelled() ? "YES" : "NO",
                       currentRequest ? currentRequest->description() : "(null)",
                       currentResponse ? currentResponse->description() : "(null)");
}
