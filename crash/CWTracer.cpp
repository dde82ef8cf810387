/*
 * Opens a trace file, then feeds timer ticks and observed notifications onto one private serial
 * queue as debug log lines. initWithPath builds the tracer and only then calls start, which needs
 * the owning shared_ptr to take a weak reference to itself. The destructor drops the observer
 * tokens, cancels the timer and closes the descriptor.
 */
#include "crash/CWTracer.h"

#include <fcntl.h>
#include <unistd.h>

#include "crash/CWLog.h"
#include "platform/foundation/NSNotification.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIKeyboard.h"

namespace {

// Nanoseconds per second, used to turn the second-valued interval and leeway into dispatch time
// units.
constexpr uint64_t kNanoseconds = 1000000000ull;

}  // namespace

std::shared_ptr<CWTracer> CWTracer::initWithPath(const std::string& path) {
    // The file is opened write-only, created if absent and cut to zero length if present;
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    auto tracer = std::make_shared<CWTracer>(Passkey{}, fd);
    // start must run after make_shared, because it takes a weak_ptr from the owning shared_ptr.
    tracer->start();
    return tracer;
}

CWTracer::CWTracer(Passkey, int fd) : fd_(fd), queue_(dispatch_queue_create("com.crashwatch.tracing")) {
    dispatch_queue_t target = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0);
    // Falls back to the low-priority global queue when no background queue is returned.
    if (!target) target = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0);
    dispatch_set_target_queue(queue_, target);
}

CWTracer::~CWTracer() {
    observers_.clear();
    if (timer_) dispatch_source_cancel(timer_);
    if (fd_ >= 0) ::close(fd_);
}

const std::vector<std::string>& CWTracer::observedNotificationNames() {
    static const std::vector<std::string> names{
        UIDeviceOrientationDidChangeNotification,
        UIApplicationDidEnterBackgroundNotification,
        UIApplicationWillEnterForegroundNotification,
        UIApplicationDidFinishLaunchingNotification,
        UIApplicationDidBecomeActiveNotification,
        UIApplicationWillResignActiveNotification,
        UIApplicationDidReceiveMemoryWarningNotification,
        UIApplicationWillTerminateNotification,
        UIApplicationWillChangeStatusBarOrientationNotification,
        UIApplicationDidChangeStatusBarOrientationNotification,
        UIKeyboardWillChangeFrameNotification,
        UIKeyboardDidChangeFrameNotification,
        UIKeyboardWillShowNotification,
        UIKeyboardDidShowNotification,
        UIKeyboardWillHideNotification,
        UIKeyboardDidHideNotification,
    };
    return names;
}

void CWTracer::start() {
    // A weak reference keeps the timer and observer blocks from holding the tracer alive; once it
    // is destroyed, lock() fails and they do nothing.
    std::weak_ptr<CWTracer> weakSelf = sharedFromThis<CWTracer>();
    timer_ = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue_);
    // 60.0 × 1e9 gives 60,000,000,000 ns, and the 10 s leeway becomes 10,000,000,000 ns; the first
    // tick fires one full interval from now.
    const auto interval = static_cast<uint64_t>(kSampleInterval * kNanoseconds);
    dispatch_source_set_timer(timer_, dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(interval)), interval,
                              static_cast<uint64_t>(kSampleLeeway * kNanoseconds));
    dispatch_source_set_event_handler(timer_, [weakSelf] {
        if (auto self = weakSelf.lock()) self->sample();
    });
    dispatch_resume(timer_);

    auto center = NSNotificationCenter::defaultCenter();
    for (const std::string& name : observedNotificationNames()) {
        observers_.push_back(center->addObserverForName(
            name, nullptr, nullptr, [weakSelf, queue = queue_](const NSNotification& notification) {
                dispatch_async(queue, [weakSelf, notification] {
                    if (auto self = weakSelf.lock()) self->handleNotification(notification);
                });
            }));
    }
}

void CWTracer::sample() { CWDebugLog("[Crashwatch] Tracer: sampling"); }

void CWTracer::handleNotification(const NSNotification& notification) {
    CWDebugLog("[Crashwatch] Tracer: " + notification.name());
}
