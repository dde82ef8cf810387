#pragma once
// NSProgress: how far some piece of work has come, as completed and total
// unit counts, with optional handlers that pause or cancel the work itself.
//
// A progress is shared between the work (which sets the counts) and whoever
// watches it (who reads them, observes "completedUnitCount",
// "totalUnitCount" and "fractionCompleted", or pauses and cancels). Every
// member is safe from any thread. Change notices are announced on the thread
// that changed the count; the pausing, resuming and cancellation handlers run
// on the thread that called pause(), resume() or cancel(), outside the
// progress's lock, at most once per change of state (cancelling is for good).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSProgress final : public NSObject {
public:
    // `parent` is accepted for the platform's shape; progresses here are
    // never joined into a tree, so it must be null.
    NSProgress(const std::shared_ptr<NSProgress>& parent, Value userInfo);
    static std::shared_ptr<NSProgress> progressWithTotalUnitCount(int64_t unitCount);

    int64_t totalUnitCount() const;
    void setTotalUnitCount(int64_t count);
    int64_t completedUnitCount() const;
    void setCompletedUnitCount(int64_t count);
    // completed / total; 0 while the total is not positive.
    double fractionCompleted() const;
    Value userInfo() const;

    bool isCancellable() const;
    void setCancellable(bool cancellable);
    bool isPausable() const;
    void setPausable(bool pausable);
    bool isCancelled() const;
    bool isPaused() const;

    void setCancellationHandler(std::function<void()> handler);
    void setPausingHandler(std::function<void()> handler);
    void setResumingHandler(std::function<void()> handler);

    // Each does nothing when the progress is not cancellable (pausable), or
    // already cancelled (paused, running); otherwise it changes the state and
    // calls its handler.
    void cancel();
    void pause();
    void resume();

    Value valueForKey(const std::string& key) const override;
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const override;
    std::string description() const override;

private:
    mutable std::mutex mutex_;
    int64_t totalUnitCount_ = 0;
    int64_t completedUnitCount_ = 0;
    Value userInfo_;
    bool cancellable_ = true;
    bool pausable_ = false;
    bool cancelled_ = false;
    bool paused_ = false;
    std::function<void()> cancellationHandler_;
    std::function<void()> pausingHandler_;
    std::function<void()> resumingHandler_;
};
