#pragma once
// Block properties of the popover controller: whether a touch outside may
// dismiss it, and the end of such a dismissal, answered beside its delegate
// on its dynamic delegate (BDDynamicUIPopoverControllerDelegate). An empty
// block removes it. Main thread only.

#include <functional>

#include "platform/ui/UIPopoverController.h"

struct UIPopoverControllerBlockExtras {
    using ShouldDismissBlock = std::function<bool(UIPopoverController* popoverController)>;
    using DidDismissBlock = std::function<void(UIPopoverController* popoverController)>;

    static ShouldDismissBlock shouldDismissBlock(UIPopoverController& popover);
    static void setShouldDismissBlock(UIPopoverController& popover, ShouldDismissBlock block);
    static DidDismissBlock didDismissBlock(UIPopoverController& popover);
    static void setDidDismissBlock(UIPopoverController& popover, DidDismissBlock block);
};
