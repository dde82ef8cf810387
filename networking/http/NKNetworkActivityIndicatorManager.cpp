/*
 * Keeps a count of running network requests, fed by notifications, and drives the application's
 * network activity indicator from it. Start and resume notifications increment the count, while
 * finish, suspend and complete notifications decrement it. Only notifications whose operation or
 * task has a request with a URL take part. Each count change queues an update on the main queue.
 * When isNetworkActivityIndicatorVisible() is false that update waits behind a restartable timer;
 * otherwise it is applied at once. The count is guarded by a mutex.
 */
#include "networking/http/NKNetworkActivityIndicatorManager.h"

#include <algorithm>
#include <atomic>

#include "networking/http/NKURLConnectionOperation.h"
#include "networking/http/NKURLSessionManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLSessionTask.h"
#include "platform/ui/UIApplication.h"

namespace {

// Seconds the timer waits before applying a not-visible state; each new count change restarts the
// wait.
constexpr double kInvisibilityDelay = 0.17;

// Only a request with a URL counts: a notification about anything else changes nothing.
bool notificationHasRequestWithURL(const NSNotification& notification) {
    std::shared_ptr<NSURLRequest> request;
    // Connection operations are asked for request() and session tasks for originalRequest(); any
    // other object counts as having no request.
    if (auto operation = std::dynamic_pointer_cast<NKURLConnectionOperation>(notification.object())) {
        request = operation->request();
    } else if (auto task = std::dynamic_pointer_cast<NSURLSessionTask>(notification.object())) {
        request = task->originalRequest();
    }
    return request && request->URL();
}

}  // namespace

// Five observers feed the count: operation start and task resume add one, while operation finish,
// task suspend and task complete take one away.
NKNetworkActivityIndicatorManager::NKNetworkActivityIndicatorManager() {
    auto center = NSNotificationCenter::defaultCenter();
    // The tokens hold plain pointers: they are removed in the destructor,
    // before this object goes away.
    startToken_ = center->addObserverForName(NKNetworkingOperationDidStartNotification, nullptr, nullptr,
                                             [this](const NSNotification& note) { networkRequestDidStart(note); });
    finishToken_ = center->addObserverForName(NKNetworkingOperationDidFinishNotification, nullptr, nullptr,
                                              [this](const NSNotification& note) { networkRequestDidFinish(note); });
    taskResumeToken_ = center->addObserverForName(NKNetworkingTaskDidResumeNotification, nullptr, nullptr,
                                                  [this](const NSNotification& note) { networkRequestDidStart(note); });
    taskSuspendToken_ = center->addObserverForName(NKNetworkingTaskDidSuspendNotification, nullptr, nullptr,
                                                   [this](const NSNotification& note) { networkRequestDidFinish(note); });
    taskCompleteToken_ = center->addObserverForName(NKNetworkingTaskDidCompleteNotification, nullptr, nullptr,
                                                    [this](const NSNotification& note) { networkRequestDidFinish(note); });
}

NKNetworkActivityIndicatorManager::~NKNetworkActivityIndicatorManager() {
    startToken_.invalidate();
    finishToken_.invalidate();
    taskResumeToken_.invalidate();
    taskSuspendToken_.invalidate();
    taskCompleteToken_.invalidate();
    // The pending timer is cancelled as well, so it never fires for this manager.
    if (activityIndicatorVisibilityTimer_) activityIndicatorVisibilityTimer_->invalidate();
}

// dispatch_once makes creation happen once even with concurrent first callers; the shared_ptr
// lives on the heap and is never deleted.
std::shared_ptr<NKNetworkActivityIndicatorManager> NKNetworkActivityIndicatorManager::sharedManager() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static dispatch_once_t once;
    static std::shared_ptr<NKNetworkActivityIndicatorManager>* manager = nullptr;
    dispatch_once(&once, [] {
        manager = new std::shared_ptr<NKNetworkActivityIndicatorManager>(
            std::make_shared<NKNetworkActivityIndicatorManager>());
    });
    return *manager;
}

int NKNetworkActivityIndicatorManager::activityCount() const {
    std::lock_guard lock(mutex_);
    return activityCount_;
}

void NKNetworkActivityIndicatorManager::setActivityCount(int count) {
    {
        std::lock_guard lock(mutex_);
        // Unlike increment and decrement, this setter sends no will/did change notifications for
        // activityCount.
        activityCount_ = count;
    }
    auto self = sharedFromThis<NKNetworkActivityIndicatorManager>();
    // The block holds a strong reference, so the manager stays alive until the queued update has
    // run.
    dispatch_async(dispatch_get_main_queue(), [self] { self->updateNetworkActivityIndicatorVisibilityDelayed(); });
}

void NKNetworkActivityIndicatorManager::incrementActivityCount() {
    willChangeValueForKey("activityCount");
    {
        std::lock_guard lock(mutex_);
        ++activityCount_;
    }
    didChangeValueForKey("activityCount");
    auto self = sharedFromThis<NKNetworkActivityIndicatorManager>();
    dispatch_async(dispatch_get_main_queue(), [self] { self->updateNetworkActivityIndicatorVisibilityDelayed(); });
}

void NKNetworkActivityIndicatorManager::decrementActivityCount() {
    willChangeValueForKey("activityCount");
    {
        std::lock_guard lock(mutex_);
        // Clamped at zero: a finish with no matching start, at count 0, leaves 0 instead of -1.
        activityCount_ = std::max(activityCount_ - 1, 0);
    }
    didChangeValueForKey("activityCount");
    auto self = sharedFromThis<NKNetworkActivityIndicatorManager>();
    dispatch_async(dispatch_get_main_queue(), [self] { self->updateNetworkActivityIndicatorVisibilityDelayed(); });
}

void NKNetworkActivityIndicatorManager::networkRequestDidStart(const NSNotification& notification) {
    if (notificationHasRequestWithURL(notification)) incrementActivityCount();
}

void NKNetworkActivityIndicatorManager::networkRequestDidFinish(const NSNotification& notification) {
    if (notificationHasRequestWithURL(notification)) decrementActivityCount();
}

void NKNetworkActivityIndicatorManager::updateNetworkActivityIndicatorVisibilityDelayed() {
    // Runs on the main queue; when isEnabled() is false, the indicator is not touched at all.
    if (!isEnabled()) return;
    auto self = sharedFromThis<NKNetworkActivityIndicatorManager>();
    if (isNetworkActivityIndicatorVisible()) {
        NSThread::performOnMainThread([self] { self->updateNetworkActivityIndicatorVisibility(); }, false);
        return;
    }
    // A timer still pending from an earlier change is cancelled, so only the latest change is
    // applied, after the full delay.
    if (activityIndicatorVisibilityTimer_) activityIndicatorVisibilityTimer_->invalidate();
    std::weak_ptr<NKNetworkActivityIndicatorManager> weakSelf = self;
    activityIndicatorVisibilityTimer_ =
        NSTimer::timerWithTimeInterval(kInvisibilityDelay, false, [weakSelf](const std::shared_ptr<NSTimer>&) {
            if (auto strong = weakSelf.lock()) strong->updateNetworkActivityIndicatorVisibility();
        });
    // Added in the common modes so it fires in each mode of that set, not only the default one.
    NSRunLoop::mainRunLoop()->addTimer(activityIndicatorVisibilityTimer_, NSRunLoopCommonModes);
}

void NKNetworkActivityIndicatorManager::updateNetworkActivityIndicatorVisibility() {
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(isNetworkActivityIndicatorVisible());
}

Value NKNetworkActivityIndicatorManager::valueForKey(const std::string& key) const {
    if (key == "activityCount") return activityCount();
    if (key == "networkActivityIndicatorVisible") return isNetworkActivityIndicatorVisible();
    return NSObject::valueForKey(key);
}

std::vector<std::string> NKNetworkActivityIndicatorManager::keyPathsForValuesAffectingValueForKey(
    const std::string& key) const {
    // Observers of networkActivityIndicatorVisible are notified whenever activityCount changes.
    if (key == "networkActivityIndicatorVisible") return {"activityCount"};
    return NSObject::keyPathsForValuesAffectingValueForKey(key);
}
