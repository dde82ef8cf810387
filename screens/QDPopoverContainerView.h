#pragma once
// The frame of every header popover: it hangs straight below the header
// button that opened it, right edges flush, pushed back inside the display
// area where it would stick out and cut to the area where it is larger. No
// arrow is drawn.
//
// Placement tries the permitted directions in the order up, down, left,
// right; every direction but up starts at the display area's top-left
// corner. A direction is taken when it shows at least as much surface with
// at least as much room to the edges as the best so far, so a later
// direction wins a tie. With no direction permitted the frame stays at
// (0, 0) with an empty background. Main thread only.

#include <memory>

#include "widgets/popover/APPopoverContainerView.h"

class QDPopoverContainerView : public APPopoverContainerView {
public:
    // The factory the popover controller uses (see QDPopoverController).
    static std::shared_ptr<APPopoverContainerView> create(CGSize size, CGRect anchorRect, CGRect displayArea,
                                                          APPopoverArrowDirection permittedArrowDirections,
                                                          std::shared_ptr<APPopoverContainerViewProperties> properties);

    // `size` is the frame's size (content plus margins); the anchor and the
    // display area are in the coordinates of the view presented from.
    void determineGeometryForSize(CGSize size, CGRect anchorRect, CGRect displayArea,
                                  APPopoverArrowDirection permittedArrowDirections) override;
};
