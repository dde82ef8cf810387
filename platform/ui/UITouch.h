#pragma once
// UITouch: one finger on the screen, from the moment it lands until it lifts
// or the system cancels it. The application fills it in as the host reports
// the finger's moves; views and gesture recognizers read it.
//
// Main thread only. Shared by std::shared_ptr: the same object stands for the
// finger through all its phases. It holds its view and window weakly; the
// location is kept in window coordinates and converted on request.

#include <memory>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGGeometry.h"

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum UITouchPhase : long {
    UITouchPhaseBegan,
    UITouchPhaseMoved,
    UITouchPhaseStationary,
    UITouchPhaseEnded,
    UITouchPhaseCancelled,
};

class UITouch final : public NSObject {
public:
    UITouchPhase phase() const { return phase_; }
    // Taps in quick succession at about the same place count up (1, 2, ...).
    unsigned long tapCount() const { return tapCount_; }
    // MonotonicClock seconds of the last change.
    double timestamp() const { return timestamp_; }
    // The view the touch began in (hit testing), for all of its life.
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    // In the coordinates of `view`; nullptr means the touch's window.
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    // The recognizers that receive this touch (the view's and its ancestors').
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers() const;

    // For the application and the hosts that feed touches in.
    void setPhase(UITouchPhase phase) { phase_ = phase; }
    void setTapCount(unsigned long count) { tapCount_ = count; }
    void setTimestamp(double timestamp) { timestamp_ = timestamp; }
    void setView(const std::shared_ptr<UIView>& view) { view_ = view; }
    void setWindow(const std::shared_ptr<UIWindow>& window) { window_ = window; }
    // Moves the touch; the former location becomes the previous one.
    void setLocationInWindow(CGPoint location);
    CGPoint locationInWindow() const { return location_; }
    void setGestureRecognizers(std::vector<std::weak_ptr<UIGestureRecognizer>> recognizers) {
        gestureRecognizers_ = std::move(recognizers);
    }
    // Whether the view itself still receives this touch: false once a
    // recognizer cancelled it in the view.
    bool deliversToView() const { return deliversToView_; }
    void setDeliversToView(bool delivers) { deliversToView_ = delivers; }
    // Whether the view received touchesBegan for it (and so is owed an end or a cancel).
    bool viewSawBegin() const { return viewSawBegin_; }
    void setViewSawBegin(bool saw) { viewSawBegin_ = saw; }

private:
    UITouchPhase phase_ = UITouchPhaseBegan;
    unsigned long tapCount_ = 1;
    double timestamp_ = 0;
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIWindow> window_;
    CGPoint location_;
    CGPoint previousLocation_;
    bool hasLocation_ = false;
    bool deliversToView_ = true;
    bool viewSawBegin_ = false;
    std::vector<std::weak_ptr<UIGestureRecognizer>> gestureRecognizers_;
};

using UITouchPtr = std::shared_ptr<UITouch>;
// The platform's set of touches; each touch appears once.
using UITouchSet = std::vector<UITouchPtr>;
