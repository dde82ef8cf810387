#pragma once
// PHProgressHUD: a translucent rounded box in the middle of a host view,
// holding an indicator (spinner, pie, ring, bar, a custom view or none) and
// up to two lines of text, shown and hidden with a short animation. It
// covers the whole host view while shown.
//
// Timing rules: with a grace time, show() waits that long and shows only if
// a task is still in progress then; with a minimum show time, hide() waits
// until the overlay has been on screen that long. Hiding completes with the
// completion block (run once) and hudWasHidden; removeFromSuperViewOnHide
// takes the overlay out of its view then. It can also run a task (a block
// on a queue) and hide itself when the task ends.
//
// Threading: properties may be set from any thread (they are guarded); the
// resulting view changes always run on the main thread. Timers and delayed
// hides run on the run loop of the thread that started them (the main
// thread in normal use). Views are made and shown on the main thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/CGAffineTransform.h"
#include "platform/ui/UIView.h"

class NSTimer;
class UIColor;
class UIFont;
class UILabel;
class PHProgressHUD;

class PHProgressHUDDelegate {
public:
    virtual ~PHProgressHUDDelegate() = default;
    virtual void hudWasHidden(PHProgressHUD& hud) { (void)hud; }
};

enum PHProgressHUDMode : int {
    PHProgressHUDModeIndeterminate = 0,
    PHProgressHUDModeDeterminate = 1,
    PHProgressHUDModeDeterminateHorizontalBar = 2,
    PHProgressHUDModeAnnularDeterminate = 3,
    PHProgressHUDModeCustomView = 4,
    PHProgressHUDModeText = 5,
};

enum PHProgressHUDAnimation : int {
    PHProgressHUDAnimationFade = 0,
    PHProgressHUDAnimationZoomOut = 1,  // shows from 1.5x, hides to 0.5x
    PHProgressHUDAnimationZoomIn = 2,   // shows from 0.5x, hides to 1.5x
};

class PHProgressHUD : public UIView {
public:
    // A new overlay made with the view's bounds, added to the view and shown.
    static std::shared_ptr<PHProgressHUD> showHUDAddedTo(const std::shared_ptr<UIView>& view, bool animated);
    // Hides (and removes) the topmost overlay of the view; false when there is none.
    static bool hideHUDForView(const std::shared_ptr<UIView>& view, bool animated);
    // Hides (and removes) every overlay of the view; answers how many.
    static std::size_t hideAllHUDsForView(const std::shared_ptr<UIView>& view, bool animated);
    static std::shared_ptr<PHProgressHUD> HUDForView(const std::shared_ptr<UIView>& view);
    static std::vector<std::shared_ptr<PHProgressHUD>> allHUDsForView(const std::shared_ptr<UIView>& view);

    // Made through create (the set-up needs the object to be shared).
    static std::shared_ptr<PHProgressHUD> create(CGRect frame);
    // With the view's bounds; not added to the view.
    static std::shared_ptr<PHProgressHUD> createWithView(const std::shared_ptr<UIView>& view);
    explicit PHProgressHUD(CGRect frame);
    ~PHProgressHUD() override;

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    // Runs `task` on `queue` (a global queue when none), then hides on the main queue.
    void showAnimated(bool animated, std::function<void()> task, dispatch_queue_t queue = nullptr,
                      std::function<void()> completion = nullptr);

    // Properties.
    PHProgressHUDMode mode() const;
    void setMode(PHProgressHUDMode mode);
    PHProgressHUDAnimation animationType() const;
    void setAnimationType(PHProgressHUDAnimation type);
    std::shared_ptr<UIView> customView() const;
    void setCustomView(std::shared_ptr<UIView> view);
    std::string labelText() const;
    void setLabelText(std::string text);
    std::string detailsLabelText() const;
    void setDetailsLabelText(std::string text);
    std::shared_ptr<UIFont> labelFont() const;
    void setLabelFont(std::shared_ptr<UIFont> font);
    std::shared_ptr<UIFont> detailsLabelFont() const;
    void setDetailsLabelFont(std::shared_ptr<UIFont> font);
    float progress() const;
    void setProgress(float progress);
    float opacity() const;
    void setOpacity(float opacity);
    std::shared_ptr<UIColor> color() const;
    void setColor(std::shared_ptr<UIColor> color);
    float xOffset() const;
    void setXOffset(float offset);
    float yOffset() const;
    void setYOffset(float offset);
    float margin() const;
    void setMargin(float margin);
    float graceTime() const;
    void setGraceTime(float seconds);
    float minShowTime() const;
    void setMinShowTime(float seconds);
    bool taskInProgress() const;
    void setTaskInProgress(bool inProgress);
    bool removeFromSuperViewOnHide() const;
    void setRemoveFromSuperViewOnHide(bool remove);
    bool dimBackground() const;
    void setDimBackground(bool dim);
    bool isSquare() const;
    void setSquare(bool square);
    CGSize minSize() const;
    void setMinSize(CGSize size);
    // The box's size, computed by layout.
    CGSize size() const;
    std::function<void()> completionBlock() const;
    void setCompletionBlock(std::function<void()> block);
    std::shared_ptr<PHProgressHUDDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<PHProgressHUDDelegate>& delegate);

    const std::shared_ptr<UIView>& indicator() const { return indicator_; }
    const std::shared_ptr<UILabel>& label() const { return label_; }
    const std::shared_ptr<UILabel>& detailsLabel() const { return detailsLabel_; }
    bool isFinished() const { return isFinished_; }
    bool isShowStarted() const { return showStarted_.has_value(); }

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    void didMoveToSuperview() override;
    void deviceOrientationDidChange();

private:
    void setupLabels();
    void updateIndicators();
    void updateUIForKeypath(const std::string& keyPath);
    // Forwards a property change to the main thread's view updates.
    void propertyChanged(const std::string& keyPath);
    void handleGraceTimer();
    void showUsingAnimation(bool animated);
    void hideUsingAnimation(bool animated);
    void done();
    void cleanUp();
    void setTransformForCurrentOrientation(bool animated);

    mutable std::mutex mutex_;
    bool useAnimation_ = false;
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UILabel> detailsLabel_;
    bool isFinished_ = false;
    CGAffineTransform rotationTransform_ = CGAffineTransformIdentity;
    bool square_ = false;
    bool dimBackground_ = false;
    bool taskInProgress_ = false;
    bool removeFromSuperViewOnHide_ = false;
    PHProgressHUDAnimation animationType_ = PHProgressHUDAnimationFade;
    std::weak_ptr<PHProgressHUDDelegate> delegate_;
    float opacity_ = 0.8f;
    std::shared_ptr<UIColor> color_;
    std::shared_ptr<UIFont> labelFont_;
    std::shared_ptr<UIFont> detailsLabelFont_;
    std::shared_ptr<UIView> indicator_;
    float xOffset_ = 0;
    float yOffset_ = 0;
    float margin_ = 20;
    float graceTime_ = 0;
    float minShowTime_ = 0;
    std::shared_ptr<NSTimer> graceTimer_;
    std::shared_ptr<NSTimer> minShowTimer_;
    std::shared_ptr<UIView> customView_;
    std::optional<double> showStarted_;  // MonotonicClock seconds
    PHProgressHUDMode mode_ = PHProgressHUDModeIndeterminate;
    std::string labelText_;
    std::string detailsLabelText_;
    float progress_ = 0;
    std::function<void()> completionBlock_;
    CGSize minSize_;
    CGSize size_;
    NSNotificationToken orientationObservation_;
};
