/*
 * Replaces the widget's placement with one that tries each permitted direction and fits the frame
 * into the display area. The best candidate is kept in offset_ and bgRect_, while the arrow fields
 * stay cleared so no arrow is drawn.
 */
#include "screens/QDPopoverContainerView.h"

#include <algorithm>

std::shared_ptr<APPopoverContainerView> QDPopoverContainerView::create(
    CGSize size, CGRect anchorRect, CGRect displayArea, APPopoverArrowDirection permittedArrowDirections,
    std::shared_ptr<APPopoverContainerViewProperties> properties) {
    auto view = std::make_shared<QDPopoverContainerView>();
    view->initWithSize(size, anchorRect, displayArea, permittedArrowDirections, std::move(properties));
    return view;
}

void QDPopoverContainerView::determineGeometryForSize(CGSize size, CGRect anchorRect, CGRect displayArea,
                                                      APPopoverArrowDirection permittedArrowDirections) {
    // Everything is reset first, so a call with no permitted direction leaves a zero frame.
    offset_ = CGPointZero;
    bgRect_ = CGRectZero;
    arrowRect_ = CGRectZero;
    arrowDirection_ = APPopoverArrowDirectionUnknown;
    arrowImage_ = nullptr;
    // After the cuts below every margin is at least 0, so the first permitted direction always
    // beats these starting values.
    CGFloat bestSurface = 0, bestMargin = 0;
    const CGFloat displayWidth = displayArea.size.width, displayHeight = displayArea.size.height;

    for (const APPopoverArrowDirection direction : {APPopoverArrowDirectionUp, APPopoverArrowDirectionDown,
                                                    APPopoverArrowDirectionLeft, APPopoverArrowDirectionRight}) {
        if (!(permittedArrowDirections & direction)) continue;
        // Directions other than up keep x = y = 0, the area's top-left corner.
        CGFloat x = 0, y = 0, width = size.width, height = size.height;
        if (direction == APPopoverArrowDirectionUp) {
            // Below the anchor with the right edges flush, kept inside the area horizontally.
            x = CGRectGetMaxX(anchorRect) - width - displayArea.origin.x;
            y = CGRectGetMaxY(anchorRect) - displayArea.origin.y;
            if (x < 0)
                x = 0;
            else if (x + width > displayWidth)
                x = displayWidth - width;
        }
        CGFloat left = x, right = displayWidth - (x + width), top = y, bottom = displayHeight - (y + height);
        // Cut what still sticks out; the top never moves up.
        if (left < 0) {
            x -= left;
            width += left;
            left = 0;
        }
        // A right overflow only narrows the frame; x stays where it is.
        if (right < 0) {
            width += right;
            right = 0;
        }
        if (top < 0) {
            y -= top;
            height += top;
            top = 0;
        }
        // A bottom overflow only shortens the frame; y stays below the anchor.
        if (bottom < 0) {
            height += bottom;
            bottom = 0;
        }
        const CGFloat surface = width * height;
        const CGFloat margin = std::min({left, right, top, bottom});
        // Because the test uses >=, a later direction wins a tie.
        if (surface >= bestSurface && margin >= bestMargin) {
            // The offset is moved back from area-relative to presenting-view coordinates.
            offset_ = CGPointMake(displayArea.origin.x + x, displayArea.origin.y + y);
            bgRect_ = CGRectMake(0, 0, width, height);
            arrowDirection_ = direction;
            bestSurface = surface;
            bestMargin = margin;
        }
    }
}
