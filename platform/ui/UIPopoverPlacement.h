#pragma once
// Where a popover goes: given the size of its content, the anchor rectangle
// it points at and the area it must stay in (all in one coordinate space),
// UIPopoverPlace picks the side of the anchor and the frame.
//
// The rule: of the permitted directions, taken in the order up, down, left,
// right, the first whose side of the anchor has room for the whole popover
// wins; when none has, the one that shows the most of it (the largest
// visible surface, the earlier on a tie), and the popover shrinks to the room
// there. Along the side the popover is centred on the anchor and then pushed
// inside the area; the arrow stays on the anchor's middle as far as the
// rounded corners allow. An empty mask counts as any direction.
//
// Pure geometry: no state, any thread.

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIPopoverArrowDirection.h"

struct UIPopoverPlacement {
    UIPopoverArrowDirection arrowDirection = UIPopoverArrowDirectionUnknown;
    // The popover's body (its rounded panel, without the arrow).
    CGRect bodyFrame;
    // The content inside the body's border, in the same coordinates.
    CGRect contentFrame;
    // The arrow: its tip on the anchor's edge and its base on the body's edge.
    CGPoint arrowTip;
    CGPoint arrowBaseStart;
    CGPoint arrowBaseEnd;
};

// Drawing measures shared by the placement and the popover's frame view.
inline constexpr CGFloat UIPopoverBorderWidth = 8;
inline constexpr CGFloat UIPopoverCornerRadius = 10;
inline constexpr CGFloat UIPopoverArrowLength = 13;
inline constexpr CGFloat UIPopoverArrowBaseWidth = 30;

UIPopoverPlacement UIPopoverPlace(CGSize contentSize, CGRect anchor, CGRect area, unsigned long permittedDirections);

// A placement centred on `center` with no arrow, kept inside `area`.
UIPopoverPlacement UIPopoverPlaceCentered(CGSize contentSize, CGPoint center, CGRect area);
