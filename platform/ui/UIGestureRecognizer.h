#pragma once
// UIGestureRecognizer: the base of the gesture recognizers. This file holds
// only what touch routing needs; the concrete recognizers (tap, pan, pinch,
// long press, ...) derive from it and fill in recognition and actions.
//
// Routing (UIWindow::sendEvent): a touch that begins in a view is offered to
// the enabled recognizers of that view and of its ancestors, before the view
// sees it. When a recognizer reaches Began or Ended (recognized) and
// cancelsTouchesInView is set, the view receives touchesCancelled for the
// touches it saw and gets no more of them. Once every touch a recognizer
// follows has ended and its state is Ended, Cancelled or Failed, the window
// calls reset() and puts it back to Possible.
//
// Main thread only. A view holds its recognizers strongly; a recognizer
// holds its view weakly.

#include <memory>

#include "platform/foundation/NSObject.h"
#include "platform/ui/UITouch.h"

class UIEvent;
class UIView;

enum UIGestureRecognizerState : long {
    UIGestureRecognizerStatePossible,
    UIGestureRecognizerStateBegan,
    UIGestureRecognizerStateChanged,
    UIGestureRecognizerStateEnded,
    UIGestureRecognizerStateCancelled,
    UIGestureRecognizerStateFailed,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

class UIGestureRecognizer : public NSObject {
public:
    ~UIGestureRecognizer() override;

    std::shared_ptr<UIView> view() const { return view_.lock(); }
    UIGestureRecognizerState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }

    // Where the gesture is, in `view`'s coordinates (nullptr: the window's).
    virtual CGPoint locationInView(const UIView* view) const;

    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);
    // Back to the start, after a gesture ended or failed.
    virtual void reset() {}

    // Called by UIView when the recognizer is added to or removed from it.
    void setView(const std::shared_ptr<UIView>& view) { view_ = view; }

protected:
    // Subclasses move the state machine (and send their actions) through
    // here; reaching Began or Ended cancels the touches in the view (above).
    virtual void setState(UIGestureRecognizerState state);
    // The touches this recognizer follows now.
    const UITouchSet& trackedTouches() const { return touches_; }

private:
    friend class UIWindow;
    void track(const UITouchSet& touches);
    void forget(const UITouchSet& touches);
    void resetAfterGesture();

    std::weak_ptr<UIView> view_;
    UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    UITouchSet touches_;
};

using UIGestureRecognizerPtr = std::shared_ptr<UIGestureRecognizer>;
