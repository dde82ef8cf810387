#pragma once
// UIControl: a view that turns touches into control events (touch down, drag
// inside and outside, touch up inside and outside, value changed, editing
// events) and sends them to its registered target-actions. It has a state
// (highlighted, disabled, selected) whose setters subclasses override to
// redraw, and follows one touch at a time through the tracking calls.
//
// Tracking: a touch that begins highlights the control and sends touch down
// (with touch down repeat for a second tap); moving reports drag inside or
// outside (and enter or exit when it crosses), the control staying
// highlighted while the touch is within its bounds grown by 70 points on
// every side; lifting the touch sends touch up inside or outside by the same
// test; a cancelled touch sends touch cancel. A disabled control is never
// hit, so its touches go to the views behind it.
//
// Actions run in the order they were added, on the main thread; targets are
// held weakly (UITargetAction). Made with std::make_shared; main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UITargetAction.h"
#include "platform/ui/UIView.h"

class UITouch;

// The platform's numbering: Parts send these values by number.
enum UIControlEvents : unsigned long {
    UIControlEventTouchDown = 1ul << 0,
    UIControlEventTouchDownRepeat = 1ul << 1,
    UIControlEventTouchDragInside = 1ul << 2,
    UIControlEventTouchDragOutside = 1ul << 3,
    UIControlEventTouchDragEnter = 1ul << 4,
    UIControlEventTouchDragExit = 1ul << 5,
    UIControlEventTouchUpInside = 1ul << 6,
    UIControlEventTouchUpOutside = 1ul << 7,
    UIControlEventTouchCancel = 1ul << 8,
    UIControlEventValueChanged = 1ul << 12,
    UIControlEventEditingDidBegin = 1ul << 16,
    UIControlEventEditingChanged = 1ul << 17,
    UIControlEventEditingDidEnd = 1ul << 18,
    UIControlEventEditingDidEndOnExit = 1ul << 19,
    UIControlEventAllTouchEvents = 0x00000FFFul,
    UIControlEventAllEditingEvents = 0x000F0000ul,
    UIControlEventApplicationReserved = 0x0F000000ul,
    UIControlEventSystemReserved = 0xF0000000ul,
    UIControlEventAllEvents = 0xFFFFFFFFul,
};
inline UIControlEvents operator|(UIControlEvents a, UIControlEvents b) {
    return UIControlEvents(static_cast<unsigned long>(a) | static_cast<unsigned long>(b));
}

enum UIControlState : unsigned long {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1ul << 0,
    UIControlStateDisabled = 1ul << 1,
    UIControlStateSelected = 1ul << 2,
    UIControlStateApplication = 0x00FF0000ul,
    UIControlStateReserved = 0xFF000000ul,
};
inline UIControlState operator|(UIControlState a, UIControlState b) {
    return UIControlState(static_cast<unsigned long>(a) | static_cast<unsigned long>(b));
}

enum UIControlContentHorizontalAlignment : long {
    UIControlContentHorizontalAlignmentCenter = 0,
    UIControlContentHorizontalAlignmentLeft = 1,
    UIControlContentHorizontalAlignmentRight = 2,
    UIControlContentHorizontalAlignmentFill = 3,
};

enum UIControlContentVerticalAlignment : long {
    UIControlContentVerticalAlignmentCenter = 0,
    UIControlContentVerticalAlignmentTop = 1,
    UIControlContentVerticalAlignmentBottom = 2,
    UIControlContentVerticalAlignmentFill = 3,
};

class UIControl : public UIView {
public:
    UIControl();
    explicit UIControl(CGRect frame);
    ~UIControl() override;

    // State. The setters are virtual so that subclasses redraw; the base
    // marks the view for display.
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    UIControlState state() const;

    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return contentHorizontalAlignment_; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment);
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return contentVerticalAlignment_; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment alignment);

    // Target-action. The same target and action registered twice for an
    // event is kept once (its events merge).
    void addTarget(const std::shared_ptr<NSObject>& target, const std::string& action, UITargetAction::Perform perform,
                   UIControlEvents events);
    void addTarget(UITargetAction action, UIControlEvents events);
    // A member function of the target: target->method(sender) or target->method().
    template <class T, class Method>
        requires std::is_member_function_pointer_v<Method>
    void addTarget(const std::shared_ptr<T>& target, const std::string& action, Method method, UIControlEvents events) {
        addTarget(UITargetAction::make(target, action, method), events);
    }
    // Removes `events` from the registrations of target (nullptr: every
    // target) and action (empty: every action); a registration left with no
    // events goes.
    void removeTarget(const NSObject* target, const std::string& action, UIControlEvents events);
    // The living targets, once each (registrations without one are left out).
    std::vector<std::shared_ptr<NSObject>> allTargets() const;
    UIControlEvents allControlEvents() const;
    // The action names registered for target (nullptr: those without a target) and the event.
    std::vector<std::string> actionsForTarget(const NSObject* target, UIControlEvents event) const;

    // Sends every action registered for any of the events, in the order added.
    void sendActionsForControlEvents(UIControlEvents events);
    // Performs one action for this control; override to intercept.
    virtual void sendAction(const UITargetAction& action, UIEvent* event);

    // Tracking of the one touch the control follows.
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    // Return false to stop tracking the touch (no drag or up events follow).
    virtual bool beginTrackingWithTouch(UITouch& touch, UIEvent* event);
    virtual bool continueTrackingWithTouch(UITouch& touch, UIEvent* event);
    virtual void endTrackingWithTouch(UITouch* touch, UIEvent* event);
    virtual void cancelTrackingWithEvent(UIEvent* event);

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event) override;

private:
    struct Registration {
        UITargetAction action;
        UIControlEvents events;
    };
    void sendActions(UIControlEvents events, UIEvent* event);
    // Inside the bounds grown by the tracking margin.
    bool isWithinTrackingArea(const UITouch& touch) const;
    void pruneDeadTargets();

    std::vector<Registration> registrations_;
    UITouchPtr trackedTouch_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    UIControlContentHorizontalAlignment contentHorizontalAlignment_ = UIControlContentHorizontalAlignmentCenter;
    UIControlContentVerticalAlignment contentVerticalAlignment_ = UIControlContentVerticalAlignmentCenter;
};

using UIControlPtr = std::shared_ptr<UIControl>;
