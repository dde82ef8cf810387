/*
 * Tracks how far one piece of work has come as a completed and a total unit count, and lets
 * watchers pause, resume or cancel it through handlers the work installs. Every member locks the
 * one mutex_, so any thread may use it. The count setters send key-value change notices around the
 * locked store, and `fractionCompleted` is tied to both counts through
 * `keyPathsForValuesAffectingValueForKey`. `cancel`, `pause` and `resume` change state under the
 * lock and then call the matching handler after releasing it.
 */
#include "platform/foundation/NSProgress.h"

#include <fmt/format.h>

#include "platform/foundation/NSException.h"

// Only a null parent is accepted; any real parent raises NSInvalidArgumentException before the
// object exists.
NSProgress::NSProgress(const std::shared_ptr<NSProgress>& parent, Value userInfo) : userInfo_(std::move(userInfo)) {
    if (parent) NSException::raise(NSInvalidArgumentException, "progress trees are not supported");
}

std::shared_ptr<NSProgress> NSProgress::progressWithTotalUnitCount(int64_t unitCount) {
    auto progress = std::make_shared<NSProgress>(nullptr, Value());
    // Written without the lock because no other thread can hold the pointer yet.
    progress->totalUnitCount_ = unitCount;
    return progress;
}

int64_t NSProgress::totalUnitCount() const {
    std::lock_guard lock(mutex_);
    return totalUnitCount_;
}

void NSProgress::setTotalUnitCount(int64_t count) {
    // The notices are sent outside the lock. An observer that reads `totalUnitCount()` from inside
    // a notice would otherwise block on the same non-recursive mutex.
    willChangeValueForKey("totalUnitCount");
    {
        std::lock_guard lock(mutex_);
        totalUnitCount_ = count;
    }
    didChangeValueForKey("totalUnitCount");
}

int64_t NSProgress::completedUnitCount() const {
    std::lock_guard lock(mutex_);
    return completedUnitCount_;
}

void NSProgress::setCompletedUnitCount(int64_t count) {
    willChangeValueForKey("completedUnitCount");
    {
        std::lock_guard lock(mutex_);
        completedUnitCount_ = count;
    }
    didChangeValueForKey("completedUnitCount");
}

double NSProgress::fractionCompleted() const {
    std::lock_guard lock(mutex_);
    // With a total of zero or below the result is 0 instead of a division by zero. For example, 3
    // of 4 units gives 0.75, and 5 of 0 gives 0.
    if (totalUnitCount_ <= 0) return 0;
    return static_cast<double>(completedUnitCount_) / static_cast<double>(totalUnitCount_);
}

Value NSProgress::userInfo() const {
    std::lock_guard lock(mutex_);
    return userInfo_;
}

bool NSProgress::isCancellable() const {
    std::lock_guard lock(mutex_);
    return cancellable_;
}

void NSProgress::setCancellable(bool cancellable) {
    std::lock_guard lock(mutex_);
    cancellable_ = cancellable;
}

bool NSProgress::isPausable() const {
    std::lock_guard lock(mutex_);
    return pausable_;
}

void NSProgress::setPausable(bool pausable) {
    std::lock_guard lock(mutex_);
    pausable_ = pausable;
}

bool NSProgress::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool NSProgress::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

void NSProgress::setCancellationHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    cancellationHandler_ = std::move(handler);
}

void NSProgress::setPausingHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    pausingHandler_ = std::move(handler);
}

void NSProgress::setResumingHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    resumingHandler_ = std::move(handler);
}

void NSProgress::cancel() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Cancelling happens once only; a second call, or a call on a progress that is not
        // cancellable, changes nothing and calls no handler.
        if (!cancellable_ || cancelled_) return;
        cancelled_ = true;
        // The handler is copied under the lock and called after the lock is released, so it may
        // call back into this progress.
        handler = cancellationHandler_;
    }
    if (handler) handler();
}

void NSProgress::pause() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // A cancelled progress can no longer be paused.
        if (!pausable_ || paused_ || cancelled_) return;
        paused_ = true;
        handler = pausingHandler_;
    }
    if (handler) handler();
}

void NSProgress::resume() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Resuming checks only the paused and cancelled flags, not `pausable_`.
        if (!paused_ || cancelled_) return;
        paused_ = false;
        handler = resumingHandler_;
    }
    if (handler) handler();
}

Value NSProgress::valueForKey(const std::string& key) const {
    if (key == "totalUnitCount") return Value(totalUnitCount());
    if (key == "completedUnitCount") return Value(completedUnitCount());
    if (key == "fractionCompleted") return Value(fractionCompleted());
    return NSObject::valueForKey(key);
}

std::vector<std::string> NSProgress::keyPathsForValuesAffectingValueForKey(const std::string& key) const {
    // Observers of `fractionCompleted` are notified whenever either count changes, because its
    // value is derived from both.
    if (key == "fractionCompleted") return {"totalUnitCount", "completedUnitCount"};
    return NSObject::keyPathsForValuesAffectingValueForKey(key);
}

std::string NSProgress::description() const {
    std::lock_guard lock(mutex_);
    // The fraction is computed inline because calling `fractionCompleted()` here would lock
    // `mutex_` a second time.
    return fmt::format("<NSProgress: {}> Fraction completed: {:.4f} / Completed: {} of {}", static_cast<const void*>(this),
                       totalUnitCount_ > 0 ? static_cast<double>(completedUnitCount_) / totalUnitCount_ : 0.0,
                       completedUnitCount_, totalUnitCount_);
}
