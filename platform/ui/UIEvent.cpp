/*
 * Filters the event's touches by the view or window each touch reports, comparing pointers and
 * keeping the touches' order.
 */
#include "platform/ui/UIEvent.h"

#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

UITouchSet UIEvent::touchesForView(const UIView* view) const {
    UITouchSet result;
    for (const auto& touch : touches_)
        if (touch->view().get() == view) result.push_back(touch);
    return result;
}

UITouchSet UIEvent::touchesForWindow(const UIWindow* window) const {
    UITouchSet result;
    for (const auto& touch : touches_)
        if (touch->window().get() == window) result.push_back(touch);
    return result;
}
