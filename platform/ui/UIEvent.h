#pragma once
// UIEvent: one delivery of touches: the touches that changed in it and the
// others still on the screen. The application makes one per host report and
// hands it to the windows; responders receive it with their touches.
//
// Main thread only; shared by std::shared_ptr while it is delivered.

#include <memory>

#include "platform/foundation/NSObject.h"
#include "platform/ui/UITouch.h"

enum UIEventType : long { UIEventTypeTouches = 0, UIEventTypeMotion = 1, UIEventTypeRemoteControl = 2 };

class UIEvent final : public NSObject {
public:
    UIEvent(UIEventType type, double timestamp) : type_(type), timestamp_(timestamp) {}

    UIEventType type() const { return type_; }
    double timestamp() const { return timestamp_; }
    // Every touch on the screen at the time of the event.
    const UITouchSet& allTouches() const { return touches_; }
    UITouchSet touchesForView(const UIView* view) const;
    UITouchSet touchesForWindow(const UIWindow* window) const;

    void addTouch(const UITouchPtr& touch) { touches_.push_back(touch); }

private:
    UIEventType type_;
    double timestamp_;
    UITouchSet touches_;
};
