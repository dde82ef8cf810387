#pragma once
// The sides of a popover its arrow may point from, as a bit mask: "up" means
// the arrow points up at the anchor, so the popover lies below it. Popovers
// (UIPopoverController) and the widgets that draw their own take the same
// values.

enum UIPopoverArrowDirection : unsigned long {
    UIPopoverArrowDirectionUp = 1ul << 0,
    UIPopoverArrowDirectionDown = 1ul << 1,
    UIPopoverArrowDirectionLeft = 1ul << 2,
    UIPopoverArrowDirectionRight = 1ul << 3,
    UIPopoverArrowDirectionAny = 15ul,
    // No direction chosen (nothing shown yet, or shown without an arrow).
    UIPopoverArrowDirectionUnknown = 0xFFFFFFFFul,
};
