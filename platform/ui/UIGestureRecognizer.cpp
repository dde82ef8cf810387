/*
 * Runs a recognizer's state machine and its ties to other recognizers. Subclasses call setState.
 * At the first recognition (Began or Ended from Possible), setState may fail the gesture because
 * of the delegate, a control under a single tap or a rival that prevents it; it may also hold the
 * result in pendingState_ while recognizers it waits for are still in play. enterState then
 * records the state, fails rivals, takes the touches from the view, sends actions and tells
 * waiting recognizers. track and forget fill and empty touches_, and resetIfDone returns a
 * finished recognizer to Possible once no touches remain.
 */
#include "platform/ui/UIGestureRecognizer.h"

#include <algorithm>

#include "platform/ui/UIControl.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "platform/ui/UIView.h"

namespace {

// A single tap of one finger on an enabled control belongs to the control
// (a button's action, say), not to a tap recognizer of a view around it.
bool tapTakenByAControl(const UIGestureRecognizer& recognizer) {
    const auto* tap = dynamic_cast<const UITapGestureRecognizer*>(&recognizer);
    if (!tap || tap->numberOfTapsRequired() != 1 || tap->numberOfTouchesRequired() != 1) return false;
    auto own = recognizer.view();
    if (!own) return false;
    // Hit-tests at the gesture's centroid from the recognizer's own view, then walks up the
    // superview chain to, but not including, that view; any enabled control met on the way claims
    // the tap.
    for (auto hit = own->hitTest(recognizer.locationInView(own.get()), nullptr); hit && hit != own;
         hit = hit->superview()) {
        auto control = std::dynamic_pointer_cast<UIControl>(hit);
        if (control && control->isEnabled()) return true;
    }
    return false;
}

bool isFinal(UIGestureRecognizerState state) {
    return state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled ||
           state == UIGestureRecognizerStateFailed;
}

// These states mean the gesture was recognized; a recognizer waiting on one that reaches any of
// them fails.
bool isActing(UIGestureRecognizerState state) {
    return state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged ||
           state == UIGestureRecognizerStateEnded;
}

}  // namespace

UIGestureRecognizer::UIGestureRecognizer(const std::shared_ptr<NSObject>& target, const std::string& action,
                                         UITargetAction::Perform perform) {
    addTarget(target, action, std::move(perform));
}

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::setView(const std::shared_ptr<UIView>& view) {
    if (view_.lock() == view) return;
    view_ = view;
    if (view) return;
    // Detaching (nullptr) cancels a gesture in progress, which sends its actions, then drops the
    // touches and resets; attaching to a view only stores the weak reference.
    if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged)
        enterState(UIGestureRecognizerStateCancelled);
    touches_.clear();
    resetAfterGesture();
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) return;
    // Disabling cancels an ongoing gesture or fails one still following touches, discards any held
    // result and the touches, then resets if the state is now final.
    if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged)
        enterState(UIGestureRecognizerStateCancelled);
    else if (state_ == UIGestureRecognizerStatePossible && !touches_.empty())
        enterState(UIGestureRecognizerStateFailed);
    pendingState_ = UIGestureRecognizerStatePossible;
    touches_.clear();
    resetIfDone();
}

// Target-action.

void UIGestureRecognizer::addTarget(const std::shared_ptr<NSObject>& target, const std::string& action,
                                    UITargetAction::Perform perform) {
    addTarget(UITargetAction(target, action, std::move(perform)));
}

void UIGestureRecognizer::addTarget(UITargetAction action) {
    // A named action for a target that is already present is ignored; actions without a target are
    // always appended. There are no per-event bits here.
    if (action.hasTarget() && !action.action().empty()) {
        const auto target = action.target();
        for (const auto& existing : actions_)
            if (existing.hasTarget() && existing.matches(target.get(), action.action())) return;
    }
    actions_.push_back(std::move(action));
}

void UIGestureRecognizer::removeTarget(const NSObject* target, const std::string& action) {
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                  [&](const UITargetAction& a) { return a.matches(target, action); }),
                   actions_.end());
}

void UIGestureRecognizer::sendActions() {
    auto self = sharedFromThis<NSObject>();
    // Sends over a copy, with this recognizer as sender and no event, so an action may add or
    // remove targets or drop the last reference.
    const auto actions = actions_;
    for (const auto& action : actions) action.send(self, nullptr);
}

// Dependencies.

void UIGestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other) {
    // A null recognizer or this one itself is ignored. The link is kept both ways as weak
    // references: this one checks other, and other's list lets enterState notify this one.
    if (!other || other.get() == this) return;
    requiredToFail_.push_back(other);
    other->waitingForMe_.push_back(sharedFromThis<UIGestureRecognizer>());
}

// Only a recognizer that is still in a gesture is waited for: one that
// follows no touches and expects none cannot recognize any more.
bool UIGestureRecognizer::isWaitingForFailures() const {
    return std::any_of(requiredToFail_.begin(), requiredToFail_.end(), [](const auto& weak) {
        auto other = weak.lock();
        // A destroyed or disabled recognizer is never waited for.
        if (!other || !other->isEnabled()) return false;
        if (other->state() == UIGestureRecognizerStateBegan || other->state() == UIGestureRecognizerStateChanged)
            return true;
        return other->state() == UIGestureRecognizerStatePossible &&
               (!other->touches_.empty() || other->isAwaitingMoreTouches());
    });
}

// A recognizer this one waits for has settled: a failure lets the held
// result through once nothing else is awaited; a success fails this one.
void UIGestureRecognizer::requiredRecognizerFinished(const UIGestureRecognizer& other) {
    // Nothing is held and this one has already left Possible, so the news comes too late to
    // matter.
    if (pendingState_ == UIGestureRecognizerStatePossible && state_ != UIGestureRecognizerStatePossible) return;
    auto self = sharedFromThis<UIGestureRecognizer>();
    // The other recognized: any held result is dropped and a still-possible recognizer fails, so a
    // single tap waiting on a double tap fails once the double tap ends.
    if (isActing(other.state())) {
        pendingState_ = UIGestureRecognizerStatePossible;
        if (state_ == UIGestureRecognizerStatePossible) enterState(UIGestureRecognizerStateFailed);
        resetIfDone();
        return;
    }
    // The other failed or was cancelled; the held result passes through setState only when nothing
    // else is waited for, and setState then rechecks the delegate, controls and rivals.
    if (pendingState_ == UIGestureRecognizerStatePossible || isWaitingForFailures()) return;
    const auto held = pendingState_;
    pendingState_ = UIGestureRecognizerStatePossible;
    setState(held);
    resetIfDone();
}

// Competition between recognizers of the same touches.

std::vector<std::shared_ptr<UIGestureRecognizer>> UIGestureRecognizer::recognizersOfSameTouches() const {
    // Collects every other recognizer attached to any touch this one follows, each once.
    std::vector<std::shared_ptr<UIGestureRecognizer>> others;
    for (const auto& touch : touches_)
        for (const auto& other : touch->gestureRecognizers())
            if (other.get() != this && std::find(others.begin(), others.end(), other) == others.end())
                others.push_back(other);
    return others;
}

// Either side's delegate can let both recognize; without delegates they exclude each other.
bool UIGestureRecognizer::mayRecognizeWith(UIGestureRecognizer& other) {
    if (auto d = delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*this, other))
        return true;
    if (auto d = other.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(other, *this))
        return true;
    return false;
}

bool UIGestureRecognizer::isBeatenByAnother() const {
    // The cast is needed because mayRecognizeWith is not const.
    auto self = const_cast<UIGestureRecognizer*>(this);
    for (const auto& other : recognizersOfSameTouches()) {
        // Only a rival in Began or Changed beats this one; a rival that has already Ended is
        // skipped.
        if (!isActing(other->state()) || other->state() == UIGestureRecognizerStateEnded) continue;
        // The rival must be able to prevent this one, this one must allow it, and neither delegate
        // may allow both at once.
        if (other->canPreventGestureRecognizer(*this) && canBePreventedByGestureRecognizer(*other) &&
            !self->mayRecognizeWith(*other))
            return true;
    }
    return false;
}

void UIGestureRecognizer::makeOthersFail() {
    for (const auto& other : recognizersOfSameTouches()) {
        if (other->state() != UIGestureRecognizerStatePossible) continue;
        if (!canPreventGestureRecognizer(*other) || !other->canBePreventedByGestureRecognizer(*this)) continue;
        if (mayRecognizeWith(*other)) continue;
        // The rival's held result is dropped too, so it cannot be let through later.
        other->pendingState_ = UIGestureRecognizerStatePossible;
        other->enterState(UIGestureRecognizerStateFailed);
    }
}

// Both default to true, so by default any recognizer can block any other.
bool UIGestureRecognizer::canPreventGestureRecognizer(const UIGestureRecognizer&) const { return true; }
bool UIGestureRecognizer::canBePreventedByGestureRecognizer(const UIGestureRecognizer&) const { return true; }

// The state machine.

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    auto self = sharedFromThis<UIGestureRecognizer>();
    // Only leaving Possible for Began or Ended goes through the checks below, in this order; every
    // other transition enters directly.
    const bool leavingPossible = state_ == UIGestureRecognizerStatePossible &&
                                 (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateEnded);
    if (leavingPossible) {
        if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) state = UIGestureRecognizerStateFailed;
        else if (tapTakenByAControl(*this)) state = UIGestureRecognizerStateFailed;
        else if (isBeatenByAnother()) state = UIGestureRecognizerStateFailed;
        else if (isWaitingForFailures()) {
            // Held until the recognizers this one waits for have failed.
            pendingState_ = state;
            return;
        }
    }
    enterState(state);
}

void UIGestureRecognizer::enterState(UIGestureRecognizerState state) {
    auto self = sharedFromThis<UIGestureRecognizer>();
    const auto previous = state_;
    state_ = state;
    // The centroid is saved while touches remain, so locationInView still answers after they are
    // forgotten.
    if (!touches_.empty()) lastLocationInWindow_ = locationInView(nullptr);
    const bool recognized = state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateEnded;
    // Rivals are failed only on the first recognition, not on each Changed.
    if (recognized && previous == UIGestureRecognizerStatePossible) makeOthersFail();
    // Recognizing takes the touches from the view: it hears that they were
    // cancelled and gets no more of them.
    if (recognized && cancelsTouchesInView_) {
        // Iterates a copy of touches_ because the view's touchesCancelled runs inside the loop.
        for (const auto& touch : UITouchSet(touches_)) {
            // Each touch is taken from the view once; a view that never saw the touch begin is not
            // told it was cancelled.
            if (!touch->deliversToView()) continue;
            touch->setDeliversToView(false);
            if (!touch->viewSawBegin()) continue;
            touch->setViewSawBegin(false);
            if (auto view = touch->view()) view->touchesCancelled({touch}, nullptr);
        }
    }
    // Possible to Cancelled sends nothing, since a gesture that never began has no action to undo;
    // Failed never sends.
    const bool sends = state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged ||
                       state == UIGestureRecognizerStateEnded ||
                       (state == UIGestureRecognizerStateCancelled && previous != UIGestureRecognizerStatePossible);
    if (sends) sendActions();
    // Began notifies as well, so a waiting recognizer fails as soon as its rival begins.
    if (isFinal(state) || state == UIGestureRecognizerStateBegan) {
        // Those waiting for this one hear how it ended (or that it began).
        for (const auto& weak : std::vector<std::weak_ptr<UIGestureRecognizer>>(waitingForMe_))
            if (auto waiting = weak.lock()) waiting->requiredRecognizerFinished(*this);
    }
    resetIfDone();
}

// A gesture settled after its touches had gone (a timer's verdict, a held
// result let through) starts afresh at once; otherwise the window resets it
// when the last touch ends.
void UIGestureRecognizer::resetIfDone() {
    if (touches_.empty() && isFinal(state_)) resetAfterGesture();
}

// Touches.

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    CGPoint inWindow = lastLocationInWindow_;
    // The centroid in window coordinates: touches at (0,0) and (100,50) give (50,25); with no
    // touches, the last saved centroid is used.
    if (!touches_.empty()) {
        CGPoint sum;
        for (const auto& touch : touches_) {
            const CGPoint p = touch->locationInView(nullptr);
            sum.x += p.x;
            sum.y += p.y;
        }
        inWindow = CGPointMake(sum.x / double(touches_.size()), sum.y / double(touches_.size()));
    }
    if (!view) return inWindow;
    return view->convertPointFromView(inWindow, nullptr);
}

CGPoint UIGestureRecognizer::locationOfTouch(std::size_t index, const UIView* view) const {
    // An index past the end gives CGPointZero instead of failing.
    if (index >= touches_.size()) return CGPointZero;
    return touches_[index]->locationInView(view);
}

void UIGestureRecognizer::touchesBegan(const UITouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {}

bool UIGestureRecognizer::acceptsTouches() const {
    // A finished recognizer, or one holding a result, takes no new touches until it is reset.
    return enabled_ && !isFinal(state_) && pendingState_ == UIGestureRecognizerStatePossible;
}

bool UIGestureRecognizer::shouldReceiveTouch(UITouch& touch) {
    auto d = delegate();
    // Without a delegate, every touch is received.
    return !d || d->gestureRecognizerShouldReceiveTouch(*this, touch);
}

void UIGestureRecognizer::ignoreTouch(const UITouchPtr& touch) { forget({touch}); }

void UIGestureRecognizer::track(const UITouchSet& touches) {
    // Adds only the touches not already followed, in arrival order.
    for (const auto& touch : touches)
        if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end()) touches_.push_back(touch);
}

void UIGestureRecognizer::forget(const UITouchSet& touches) {
    // Saves the centroid before removing touches, so the location survives removal of the last
    // touch.
    if (!touches_.empty()) lastLocationInWindow_ = locationInView(nullptr);
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [&](const UITouchPtr& t) {
                                      return std::find(touches.begin(), touches.end(), t) != touches.end();
                                  }),
                   touches_.end());
}

void UIGestureRecognizer::resetAfterGesture() {
    pendingState_ = UIGestureRecognizerStatePossible;
    // The subclass's reset runs before the state changes, so it still sees the state the gesture
    // ended in.
    reset();
    state_ = UIGestureRecognizerStatePossible;
}
