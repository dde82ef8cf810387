#pragma once
// BDDynamicUIActionSheetDelegate: the dynamic delegate of an action sheet.
// Every message goes to the real delegate first (when it responds); then:
// - a click calls the handler of the clicked button (no click block);
// - the system's cancel calls the sheet's cancel block (no other block);
// - presenting and dismissing go to willShowBlock, didShowBlock,
//   willDismissBlock and didDismissBlock.
// Button handlers are blocks without arguments, kept by button index in the
// proxy's handlers. Calls come on the main thread, as the sheet makes them.

#include <functional>
#include <memory>

#include "networking/blocks/BDDynamicDelegate.h"
#include "platform/foundation/DelegateProxy.h"
#include "platform/ui/UIActionSheet.h"

class BDDynamicUIActionSheetDelegate final : public BDDynamicDelegate, public DelegateProxy<UIActionSheetDelegate> {
public:
    using ButtonHandler = std::function<void()>;

    static const Protocol* protocolDescription();

    explicit BDDynamicUIActionSheetDelegate(const Protocol* protocol) : BDDynamicDelegate(protocol) {}

    void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, long buttonIndex) override;
    void actionSheetCancel(UIActionSheet& actionSheet) override;
    void willPresentActionSheet(UIActionSheet& actionSheet) override;
    void didPresentActionSheet(UIActionSheet& actionSheet) override;
    void actionSheetWillDismissWithButtonIndex(UIActionSheet& actionSheet, long buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(UIActionSheet& actionSheet, long buttonIndex) override;

    std::shared_ptr<UIActionSheetDelegate> realDelegate() const override;
    void setRealDelegate(const std::shared_ptr<UIActionSheetDelegate>& delegate) override;

protected:
    bool implementsSelectorInCode(SEL selector) const override;
    bool realDelegateRespondsToSelector(SEL selector) const override;

private:
    std::shared_ptr<UIActionSheetDelegate> responding(const char* selector) const;
    void callButtonHandler(long buttonIndex);
};
