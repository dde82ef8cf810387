/*
 * Computes popover geometry with free functions and no stored state. UIPopoverPlace measures the
 * room on each permitted side of the anchor with roomFor, picks a side and clips the body to that
 * room. It then centres the body on the anchor, pushes it inside the area with pushInside and sets
 * the arrow on the facing edge. UIPopoverPlaceCentered does the same without a side or an arrow,
 * and both inset the body by the border width to get the content.
 */
#include "platform/ui/UIPopoverPlacement.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<UIPopoverArrowDirection, 4> kOrder{UIPopoverArrowDirectionUp, UIPopoverArrowDirectionDown,
                                                        UIPopoverArrowDirectionLeft, UIPopoverArrowDirectionRight};

// The part of the area on the popover's side of the anchor, past the arrow.
CGRect roomFor(UIPopoverArrowDirection direction, CGRect anchor, CGRect area) {
    const CGFloat L = UIPopoverArrowLength;
    CGRect room = area;
    switch (direction) {
        case UIPopoverArrowDirectionUp:  // below the anchor
            room.origin.y = CGRectGetMaxY(anchor) + L;
            room.size.height = CGRectGetMaxY(area) - room.origin.y;
            break;
        case UIPopoverArrowDirectionDown:  // above it
            room.size.height = CGRectGetMinY(anchor) - L - CGRectGetMinY(area);
            break;
        case UIPopoverArrowDirectionLeft:  // right of it
            room.origin.x = CGRectGetMaxX(anchor) + L;
            room.size.width = CGRectGetMaxX(area) - room.origin.x;
            break;
        default:  // right: left of it
            room.size.width = CGRectGetMinX(anchor) - L - CGRectGetMinX(area);
            break;
    }
    // A side with no space, where the anchor is too close to the area's edge, would give a
    // negative width or height; it becomes an empty room instead.
    room.size.width = std::max<CGFloat>(0, room.size.width);
    room.size.height = std::max<CGFloat>(0, room.size.height);
    return room;
}

// `start` moved so that [start, start + length] lies within [low, high] when it can.
CGFloat pushInside(CGFloat start, CGFloat length, CGFloat low, CGFloat high) {
    // Pushes back from the high end first, then from the low end, so when length exceeds high -
    // low the start is pinned to low: start 700, length 216 in [0,768] gives 552, but length 900
    // gives 0.
    start = std::min(start, high - length);
    return std::max(start, low);
}

CGRect contentOf(CGRect body) { return CGRectInset(body, UIPopoverBorderWidth, UIPopoverBorderWidth); }

}  // namespace

UIPopoverPlacement UIPopoverPlace(CGSize contentSize, CGRect anchor, CGRect area, unsigned long permittedDirections) {
    if ((permittedDirections & UIPopoverArrowDirectionAny) == 0) permittedDirections = UIPopoverArrowDirectionAny;
    // Body size is the content plus the border on both sides: content of 200 x 100 makes a 216 x
    // 116 body.
    const CGSize body{contentSize.width + 2 * UIPopoverBorderWidth, contentSize.height + 2 * UIPopoverBorderWidth};

    UIPopoverArrowDirection chosen = UIPopoverArrowDirectionUnknown;
    // Below any real surface, which is never negative, so the first permitted direction always
    // becomes the fallback choice.
    CGFloat bestSurface = -1;
    for (UIPopoverArrowDirection direction : kOrder) {
        if (!(permittedDirections & direction)) continue;
        const CGRect room = roomFor(direction, anchor, area);
        if (body.width <= room.size.width && body.height <= room.size.height) {
            chosen = direction;
            break;
        }
        // The visible part if clipped to this room: a 216 x 116 body in a 768 x 50 room shows 216
        // x 50 = 10800. The strict > keeps the earlier direction on a tie.
        const CGFloat surface = std::min(body.width, room.size.width) * std::min(body.height, room.size.height);
        if (surface > bestSurface) {
            bestSurface = surface;
            chosen = direction;
        }
    }

    const CGRect room = roomFor(chosen, anchor, area);
    const CGFloat width = std::min(body.width, room.size.width);
    const CGFloat height = std::min(body.height, room.size.height);
    const CGFloat L = UIPopoverArrowLength;
    const CGFloat halfBase = UIPopoverArrowBaseWidth / 2;
    // The arrow's centre stays this far from each body corner so that its base clears the rounded
    // corner: 10 + 15 = 25.
    const CGFloat inset = UIPopoverCornerRadius + halfBase;

    UIPopoverPlacement placement;
    placement.arrowDirection = chosen;
    CGRect frame{{0, 0}, {width, height}};
    const bool vertical = chosen == UIPopoverArrowDirectionUp || chosen == UIPopoverArrowDirectionDown;
    if (vertical) {
        frame.origin.x = pushInside(CGRectGetMidX(anchor) - width / 2, width, CGRectGetMinX(area), CGRectGetMaxX(area));
        frame.origin.y = chosen == UIPopoverArrowDirectionUp ? CGRectGetMaxY(anchor) + L : CGRectGetMinY(anchor) - L - height;
        // For anchor (100,100,40,40) in (0,0,768,1024), up fits, the frame origin is (12,153) and
        // x is the anchor's middle, 120, which lies within [37, 203]. The max keeps the upper
        // bound from falling below the lower one when the body is narrower than 2 x inset, as
        // std::clamp requires.
        const CGFloat x = std::clamp(CGRectGetMidX(anchor), frame.origin.x + inset,
                                     std::max(frame.origin.x + inset, CGRectGetMaxX(frame) - inset));
        const CGFloat edge = chosen == UIPopoverArrowDirectionUp ? CGRectGetMinY(frame) : CGRectGetMaxY(frame);
        // The tip lies one arrow length outside the body edge, on the anchor's edge: 153 - 13 =
        // 140 in the example.
        const CGFloat tip = chosen == UIPopoverArrowDirectionUp ? edge - L : edge + L;
        placement.arrowTip = {x, tip};
        placement.arrowBaseStart = {x - halfBase, edge};
        placement.arrowBaseEnd = {x + halfBase, edge};
    } else {
        frame.origin.y = pushInside(CGRectGetMidY(anchor) - height / 2, height, CGRectGetMinY(area), CGRectGetMaxY(area));
        frame.origin.x = chosen == UIPopoverArrowDirectionLeft ? CGRectGetMaxX(anchor) + L : CGRectGetMinX(anchor) - L - width;
        const CGFloat y = std::clamp(CGRectGetMidY(anchor), frame.origin.y + inset,
                                     std::max(frame.origin.y + inset, CGRectGetMaxY(frame) - inset));
        const CGFloat edge = chosen == UIPopoverArrowDirectionLeft ? CGRectGetMinX(frame) : CGRectGetMaxX(frame);
        const CGFloat tip = chosen == UIPopoverArrowDirectionLeft ? edge - L : edge + L;
        placement.arrowTip = {tip, y};
        placement.arrowBaseStart = {edge, y - halfBase};
        placement.arrowBaseEnd = {edge, y + halfBase};
    }
    placement.bodyFrame = frame;
    placement.contentFrame = contentOf(frame);
    return placement;
}

UIPopoverPlacement UIPopoverPlaceCentered(CGSize contentSize, CGPoint center, CGRect area) {
    const CGFloat width = std::min(contentSize.width + 2 * UIPopoverBorderWidth, area.size.width);
    const CGFloat height = std::min(contentSize.height + 2 * UIPopoverBorderWidth, area.size.height);
    UIPopoverPlacement placement;
    placement.bodyFrame = CGRectMake(pushInside(center.x - width / 2, width, CGRectGetMinX(area), CGRectGetMaxX(area)),
                                     pushInside(center.y - height / 2, height, CGRectGetMinY(area), CGRectGetMaxY(area)),
                                     width, height);
    placement.contentFrame = contentOf(placement.bodyFrame);
    // All three arrow points collapse onto the centre, and arrowDirection stays Unknown, so the
    // frame view draws no arrow.
    placement.arrowTip = placement.arrowBaseStart = placement.arrowBaseEnd = center;
    return placement;
}
