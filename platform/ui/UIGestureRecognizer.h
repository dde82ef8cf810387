#pragma once
// UIGestureRecognizer: the base of the gesture recognizers (tap, swipe, long
// press, pinch, pan). It keeps the state machine, the target-actions it
// sends, its delegate, the recognizers it must wait for, and what touch
// routing needs; subclasses read touches and move the state.
//
// Routing (UIWindow::sendEvent): a touch that begins in a view is offered to
// the enabled recognizers of that view and of its ancestors (those whose
// delegate lets them receive it), before the view sees it. A recognizer
// that has failed, ended or is waiting to recognize hears no more touches.
// When a recognizer reaches Began or Ended (recognized) and
// cancelsTouchesInView is set, the view receives touchesCancelled for the
// touches it saw and gets no more of them. Once every touch a recognizer
// follows has ended and its state is Ended, Cancelled or Failed, it is
// reset() and back to Possible.
//
// Leaving Possible: the delegate's should-begin is asked (no: Failed). A
// recognizer that another one, following the same touches, already beat
// (Began, Changed or recognized) fails unless either delegate allows both;
// recognizing makes the others still possible fail the same way. A
// recognizer told to requireGestureRecognizerToFail waits in Possible with
// its result held until the other fails (then it acts) or recognizes (then
// it fails): a single tap waits out the double tap's window this way.
//
// Actions go to every target-action, in the order added, with the
// recognizer as sender, on Began, Changed, Ended (recognized) and Cancelled.
//
// Main thread only. A view holds its recognizers strongly; a recognizer
// holds its view, delegate, targets and the recognizers it waits for weakly.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/ui/UIGestureRecognizerDelegate.h"
#include "platform/ui/UITargetAction.h"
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
    UIGestureRecognizer() = default;
    // With a first target-action.
    UIGestureRecognizer(const std::shared_ptr<NSObject>& target, const std::string& action,
                        UITargetAction::Perform perform);
    ~UIGestureRecognizer() override;

    std::shared_ptr<UIView> view() const { return view_.lock(); }
    UIGestureRecognizerState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    // Turning a recognizer off in the middle of a gesture cancels it.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    // Stored only: views hear touches as they come, whatever these say.
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool delays) { delaysTouchesBegan_ = delays; }
    bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
    void setDelaysTouchesEnded(bool delays) { delaysTouchesEnded_ = delays; }

    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIGestureRecognizerDelegate>& delegate) { delegate_ = delegate; }

    // Target-action, as for controls (UITargetAction); the same target and
    // action added twice is kept once.
    void addTarget(const std::shared_ptr<NSObject>& target, const std::string& action, UITargetAction::Perform perform);
    void addTarget(UITargetAction action);
    template <class T, class Method>
        requires std::is_member_function_pointer_v<Method>
    void addTarget(const std::shared_ptr<T>& target, const std::string& action, Method method) {
        addTarget(UITargetAction::make(target, action, method));
    }
    // nullptr target: every target; empty action: every action.
    void removeTarget(const NSObject* target, const std::string& action);

    // This recognizer acts only once `other` has failed.
    void requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other);

    // Where the gesture is, in `view`'s coordinates (nullptr: the window's):
    // the centre of its touches, or where they last were.
    virtual CGPoint locationInView(const UIView* view) const;
    std::size_t numberOfTouches() const { return touches_.size(); }
    CGPoint locationOfTouch(std::size_t index, const UIView* view) const;

    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);
    // Back to the start, after a gesture ended or failed.
    virtual void reset() {}
    // Whether this recognizer may stop `other` (by recognizing first), and
    // be stopped by it; both true by default.
    virtual bool canPreventGestureRecognizer(const UIGestureRecognizer& other) const;
    virtual bool canBePreventedByGestureRecognizer(const UIGestureRecognizer& other) const;

    // Called by UIView when the recognizer is added to or removed from it;
    // taken from its view, a recognizer drops its gesture (cancelled when
    // it had begun) and starts afresh.
    void setView(const std::shared_ptr<UIView>& view);

    // For touch routing: whether the recognizer takes touches now, and
    // whether it accepts this one as it lands (delegate).
    bool acceptsTouches() const;
    bool shouldReceiveTouch(UITouch& touch);

protected:
    // Subclasses move the state machine through here (see the header's
    // paragraph on leaving Possible); actions follow.
    virtual void setState(UIGestureRecognizerState state);
    // The touches this recognizer follows now.
    const UITouchSet& trackedTouches() const { return touches_; }
    // Stops following a touch before it ends (a recognizer that ignores it).
    void ignoreTouch(const UITouchPtr& touch);
    // True while the gesture may go on with touches yet to land (a tap
    // between its taps): recognizers waiting for this one keep waiting.
    virtual bool isAwaitingMoreTouches() const { return false; }

private:
    friend class UIWindow;
    void track(const UITouchSet& touches);
    void forget(const UITouchSet& touches);
    void resetAfterGesture();
    // Moves to `state` now, sending actions and cancelling touches in the view.
    void enterState(UIGestureRecognizerState state);
    bool isWaitingForFailures() const;
    void requiredRecognizerFinished(const UIGestureRecognizer& other);
    // Another recognizer of the same touches already acting, which keeps this one from it.
    bool isBeatenByAnother() const;
    void makeOthersFail();
    bool mayRecognizeWith(UIGestureRecognizer& other);
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizersOfSameTouches() const;
    void sendActions();
    void resetIfDone();

    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
    UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
    // A result held back until the recognizers this one waits for have failed.
    UIGestureRecognizerState pendingState_ = UIGestureRecognizerStatePossible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    bool delaysTouchesEnded_ = true;
    UITouchSet touches_;
    // The centre of the touches, in window coordinates, when they were last
    // seen: the location once they have gone.
    CGPoint lastLocationInWindow_;
    std::vector<UITargetAction> actions_;
    std::vector<std::weak_ptr<UIGestureRecognizer>> requiredToFail_;
    std::vector<std::weak_ptr<UIGestureRecognizer>> waitingForMe_;
};

using UIGestureRecognizerPtr = std::shared_ptr<UIGestureRecognizer>;
