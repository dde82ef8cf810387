/*
 * Implements the parts of a touch that need code. Locations are stored in window coordinates and
 * converted into a view's coordinates on request. Gesture recognizers are held weakly and only the
 * ones still alive are handed out.
 */
#include "platform/ui/UITouch.h"

#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

namespace {

CGPoint fromWindow(const std::shared_ptr<UIWindow>& window, CGPoint point, const UIView* view) {
    // The point is returned unchanged when no view is given, when the touch has no window, or when
    // the view is the window itself.
    if (!view || !window || view == window.get()) return point;
    return view->convertPointFromView(point, window.get());
}

}  // namespace

CGPoint UITouch::locationInView(const UIView* view) const { return fromWindow(window(), location_, view); }

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    return fromWindow(window(), previousLocation_, view);
}

void UITouch::setLocationInWindow(CGPoint location) {
    // On the first location the previous location is the same point, so the first move reports a
    // delta of zero.
    previousLocation_ = hasLocation_ ? location_ : location;
    location_ = location;
    hasLocation_ = true;
}

std::vector<std::shared_ptr<UIGestureRecognizer>> UITouch::gestureRecognizers() const {
    std::vector<std::shared_ptr<UIGestureRecognizer>> result;
    // Recognizers that have already been destroyed are left out.
    for (const auto& weak : gestureRecognizers_)
        if (auto recognizer = weak.lock()) result.push_back(recognizer);
    return result;
}
