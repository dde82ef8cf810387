/*
 * Widens the button's touch target by extraHitArea points on each side. With 10, a 20 x 20 button
 * answers touches across a 40 x 40 square.
 */
#include "screens/QDExtraHitAreaButton.h"

std::shared_ptr<UIView> QDExtraHitAreaButton::hitTest(CGPoint point, UIEvent*) {
    const CGFloat margin = extraHitArea_;
    const CGRect area = CGRectInset(bounds(), -margin, -margin);
    if (!CGRectContainsPoint(area, point)) return nullptr;
    return sharedFromThis<UIView>();
}
