#pragma once
// BDDynamicUIAlertViewDelegate: the dynamic delegate of an alert view. Every
// message goes to the real delegate first (when it responds), then to the
// block attached to it (willShowBlock, didShowBlock, willDismissBlock,
// didDismissBlock, shouldEnableFirstOtherButtonBlock); then:
// - a click also calls the handler of the clicked button;
// - the system's cancel calls the handler of the cancel button (no block);
// - whether the first other button is enabled is the real delegate's answer
//   (YES without one) AND the block's.
// Button handlers are blocks without arguments, kept by button index in the
// proxy's handlers. Calls come on the main thread, as the alert makes them.

#include <functional>
#include <memory>

#include "networking/blocks/BDDynamicDelegate.h"
#include "platform/foundation/DelegateProxy.h"
#include "platform/ui/UIAlertView.h"

class BDDynamicUIAlertViewDelegate final : public BDDynamicDelegate, public DelegateProxy<UIAlertViewDelegate> {
public:
    using ButtonHandler = std::function<void()>;

    static const Protocol* protocolDescription();

    explicit BDDynamicUIAlertViewDelegate(const Protocol* protocol) : BDDynamicDelegate(protocol) {}

    void alertViewClickedButtonAtIndex(UIAlertView& alertView, long buttonIndex) override;
    void alertViewCancel(UIAlertView& alertView) override;
    void willPresentAlertView(UIAlertView& alertView) override;
    void didPresentAlertView(UIAlertView& alertView) override;
    void alertViewWillDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) override;
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) override;
    bool alertViewShouldEnableFirstOtherButton(UIAlertView& alertView) override;

    std::shared_ptr<UIAlertViewDelegate> realDelegate() const override;
    void setRealDelegate(const std::shared_ptr<UIAlertViewDelegate>& delegate) override;

protected:
    bool implementsSelectorInCode(SEL selector) const override;
    bool realDelegateRespondsToSelector(SEL selector) const override;

private:
    std::shared_ptr<UIAlertViewDelegate> responding(const char* selector) const;
    void callButtonHandler(long buttonIndex);
};
