/*
 * Keeps a control's state flags, its target-action registrations and the one touch it follows, and
 * turns that touch's phases into control events. Each touch callback updates trackedTouch_,
 * touchInside_, highlighted_ and tracking_, calls the matching tracking hook, then calls
 * sendActions. sendActions walks a copy of registrations_ and hands each live, matching action to
 * the virtual sendAction. Registrations whose targets have died are pruned on add, on remove and
 * after every send; the state setters return early when nothing changes.
 */
#include "platform/ui/UIControl.h"

#include <algorithm>

#include "platform/ui/UIEvent.h"
#include "platform/ui/UITouch.h"

namespace {

// How far outside its bounds a touch may stray and still count as inside.
constexpr CGFloat kTrackingMargin = 70;

}  // namespace

UIControl::UIControl() = default;
UIControl::UIControl(CGRect frame) : UIView(frame) {}
UIControl::~UIControl() = default;

void UIControl::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Disabling mid-touch drops the touch first, so a later touchesMoved or touchesEnded for it
    // finds nothing tracked and returns early; the cancel hook runs only if tracking was still on.
    if (!enabled && trackedTouch_) {
        // The touch stays on the screen but no longer drives the control.
        trackedTouch_ = nullptr;
        if (tracking_) cancelTrackingWithEvent(nullptr);
        tracking_ = false;
        touchInside_ = false;
    }
    // Cleared through the member, not setHighlighted, so a subclass's setHighlighted override is
    // not called here; setNeedsDisplay below still marks the redraw.
    if (!enabled) highlighted_ = false;
    setNeedsDisplay();
}

void UIControl::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setNeedsDisplay();
}

void UIControl::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

UIControlState UIControl::state() const {
    // Builds the mask bit by bit: a selected, highlighted, disabled control gives 1|2|4 = 7, and
    // an enabled, unselected, unhighlighted one stays UIControlStateNormal (0).
    unsigned long state = UIControlStateNormal;
    if (highlighted_) state |= UIControlStateHighlighted;
    if (!enabled_) state |= UIControlStateDisabled;
    if (selected_) state |= UIControlStateSelected;
    return UIControlState(state);
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment) {
    contentHorizontalAlignment_ = alignment;
    setNeedsLayout();
}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment alignment) {
    contentVerticalAlignment_ = alignment;
    setNeedsLayout();
}

// Target-action.

void UIControl::addTarget(const std::shared_ptr<NSObject>& target, const std::string& action,
                          UITargetAction::Perform perform, UIControlEvents events) {
    addTarget(UITargetAction(target, action, std::move(perform)), events);
}

void UIControl::addTarget(UITargetAction action, UIControlEvents events) {
    // Pruned first, so that a dead registration cannot absorb the new one. Only an action with a
    // target and a non-empty name merges into an existing registration, which gains the new bits:
    // TouchDown (1) then TouchUpInside (64) leaves one registration holding 65. All other actions
    // are appended, so actions without a target may repeat.
    pruneDeadTargets();
    if (action.hasTarget() && !action.action().empty()) {
        const auto target = action.target();
        for (auto& registration : registrations_)
            if (registration.action.matches(target.get(), action.action()) && registration.action.hasTarget()) {
                registration.events = registration.events | events;
                return;
            }
    }
    registrations_.push_back({std::move(action), events});
}

void UIControl::removeTarget(const NSObject* target, const std::string& action, UIControlEvents events) {
    // Clears the given bits from each matching registration, then drops every registration left
    // with no events or with a dead target: removing TouchDown (1) from 65 leaves 64.
    for (auto& registration : registrations_)
        if (registration.action.matches(target, action))
            registration.events = UIControlEvents(registration.events & ~static_cast<unsigned long>(events));
    registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                        [](const Registration& r) { return r.events == 0 || !r.action.isLive(); }),
                         registrations_.end());
}

std::vector<std::shared_ptr<NSObject>> UIControl::allTargets() const {
    std::vector<std::shared_ptr<NSObject>> targets;
    for (const auto& registration : registrations_) {
        auto target = registration.action.target();
        if (target && std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
    }
    return targets;
}

UIControlEvents UIControl::allControlEvents() const {
    unsigned long events = 0;
    // Only live registrations add their bits, so one whose target died but has not yet been pruned
    // contributes nothing.
    for (const auto& registration : registrations_)
        if (registration.action.isLive()) events |= registration.events;
    return UIControlEvents(events);
}

std::vector<std::string> UIControl::actionsForTarget(const NSObject* target, UIControlEvents event) const {
    std::vector<std::string> actions;
    for (const auto& registration : registrations_) {
        if (!(registration.events & event) || !registration.action.isLive()) continue;
        // A registration counts if it shares any bit with event; a target is compared by pointer
        // with the registration's target, and nullptr lists only registrations that have no
        // target.
        const bool sameTarget = target ? registration.action.target().get() == target : !registration.action.hasTarget();
        if (sameTarget) actions.push_back(registration.action.action());
    }
    return actions;
}

// No UIEvent is passed, as when code rather than a touch triggers the events.
void UIControl::sendActionsForControlEvents(UIControlEvents events) { sendActions(events, nullptr); }

void UIControl::sendAction(const UITargetAction& action, UIEvent* event) {
    // The control itself is passed as the sender.
    action.send(sharedFromThis<NSObject>(), event);
}

void UIControl::sendActions(UIControlEvents events, UIEvent* event) {
    // Over a copy: an action may add or remove registrations, or drop the last
    // reference to this control.
    auto self = sharedFromThis<UIControl>();
    const auto registrations = registrations_;
    for (const auto& registration : registrations)
        if ((registration.events & events) && registration.action.isLive()) sendAction(registration.action, event);
    // Pruning after the sends drops targets that were released while the actions ran.
    pruneDeadTargets();
}

void UIControl::pruneDeadTargets() {
    registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                        [](const Registration& r) { return !r.action.isLive(); }),
                         registrations_.end());
}

// Tracking.

bool UIControl::beginTrackingWithTouch(UITouch&, UIEvent*) { return true; }
// The base hooks do nothing and always keep tracking on; subclasses override them.
bool UIControl::continueTrackingWithTouch(UITouch&, UIEvent*) { return true; }
void UIControl::endTrackingWithTouch(UITouch*, UIEvent*) {}
void UIControl::cancelTrackingWithEvent(UIEvent*) {}

bool UIControl::isWithinTrackingArea(const UITouch& touch) const {
    const CGPoint p = touch.locationInView(this);
    // CGRectInset with a negative margin grows the rect: bounds of (0,0,100,40) accept points from
    // (-70,-70) to (170,110).
    return CGRectContainsPoint(CGRectInset(bounds(), -kTrackingMargin, -kTrackingMargin), p);
}

void UIControl::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // Only the first touch of the set is followed, and only while none is tracked and the control
    // is enabled.
    if (trackedTouch_ || touches.empty() || !enabled_) return;
    // Holds a reference so that an action dropping the last one cannot destroy the control
    // mid-call.
    auto self = sharedFromThis<UIControl>();
    trackedTouch_ = touches.front();
    touchInside_ = true;
    setHighlighted(true);
    // tracking_ keeps the begin hook's answer; touch down is sent either way.
    tracking_ = beginTrackingWithTouch(*trackedTouch_, event);
    UIControlEvents events = UIControlEventTouchDown;
    // A tap count of 2 or more adds the repeat bit, so a double tap sends 1|2 = 3.
    if (trackedTouch_->tapCount() > 1) events = events | UIControlEventTouchDownRepeat;
    sendActions(events, event);
}

void UIControl::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (!trackedTouch_ || std::find(touches.begin(), touches.end(), trackedTouch_) == touches.end()) return;
    auto self = sharedFromThis<UIControl>();
    const bool wasInside = touchInside_;
    touchInside_ = isWithinTrackingArea(*trackedTouch_);
    setHighlighted(touchInside_);
    // Once a hook returns false, tracking_ stays false and the continue hook is not called again
    // for this touch.
    if (tracking_) tracking_ = continueTrackingWithTouch(*trackedTouch_, event);
    UIControlEvents events = touchInside_ ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    // Enter and exit are added only on a crossing: moving from inside to outside sends
    // DragOutside|DragExit = 8|32 = 40.
    if (touchInside_ && !wasInside) events = events | UIControlEventTouchDragEnter;
    if (!touchInside_ && wasInside) events = events | UIControlEventTouchDragExit;
    sendActions(events, event);
}

void UIControl::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (!trackedTouch_ || std::find(touches.begin(), touches.end(), trackedTouch_) == touches.end()) return;
    auto self = sharedFromThis<UIControl>();
    // The touch is taken out before any callback runs, so a reentrant touch call for it finds
    // nothing tracked.
    auto touch = std::move(trackedTouch_);
    trackedTouch_ = nullptr;
    // Up inside or up outside follows the touch's final location with the same margin, not the
    // last move.
    touchInside_ = isWithinTrackingArea(*touch);
    if (tracking_) endTrackingWithTouch(touch.get(), event);
    tracking_ = false;
    setHighlighted(false);
    sendActions(touchInside_ ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
    // Cleared only after sending, so the actions can still read isTouchInside.
    touchInside_ = false;
}

void UIControl::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (!trackedTouch_ || std::find(touches.begin(), touches.end(), trackedTouch_) == touches.end()) return;
    auto self = sharedFromThis<UIControl>();
    trackedTouch_ = nullptr;
    // The cancel hook runs only while tracking; touch cancel is sent regardless.
    if (tracking_) cancelTrackingWithEvent(event);
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActions(UIControlEventTouchCancel, event);
}

std::shared_ptr<UIView> UIControl::hitTest(CGPoint point, UIEvent* event) {
    // Returning nullptr takes a disabled control and all of its subviews out of hit testing.
    if (!enabled_) return nullptr;
    return UIView::hitTest(point, event);
}
