#pragma once
// BDDynamicUIPopoverControllerDelegate: the dynamic delegate of a popover
// controller. Whether a touch outside dismisses the popover is the real
// delegate's answer (YES without one) AND the shouldDismissBlock's; the end
// of such a dismissal goes to the real delegate, then to didDismissBlock.
// Calls come on the main thread, as the controller makes them.

#include <memory>

#include "networking/blocks/BDDynamicDelegate.h"
#include "platform/foundation/DelegateProxy.h"
#include "platform/ui/UIPopoverController.h"

class BDDynamicUIPopoverControllerDelegate final : public BDDynamicDelegate,
                                                   public DelegateProxy<UIPopoverControllerDelegate> {
public:
    static const Protocol* protocolDescription();

    explicit BDDynamicUIPopoverControllerDelegate(const Protocol* protocol) : BDDynamicDelegate(protocol) {}

    bool popoverControllerShouldDismissPopover(UIPopoverController& popoverController) override;
    void popoverControllerDidDismissPopover(UIPopoverController& popoverController) override;

    std::shared_ptr<UIPopoverControllerDelegate> realDelegate() const override;
    void setRealDelegate(const std::shared_ptr<UIPopoverControllerDelegate>& delegate) override;

protected:
    bool implementsSelectorInCode(SEL selector) const override;
    bool realDelegateRespondsToSelector(SEL selector) const override;
};
