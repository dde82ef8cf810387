#pragma once
// The dynamic delegates of the mail and message composers. The end of a
// composition goes to the real delegate first (when it responds), then to
// the composer's completionBlock; when no real delegate handled it, the
// composer is dismissed (animated, no completion) after the block ran, so a
// composer with only a block never stays on screen. Main thread only.

#include <functional>
#include <memory>

#include "networking/blocks/BDDynamicDelegate.h"
#include "platform/foundation/DelegateProxy.h"
#include "platform/system/MFMailComposeViewController.h"
#include "platform/system/MFMessageComposeViewController.h"

class BDDynamicMFMailComposeViewControllerDelegate final
    : public BDDynamicDelegate,
      public DelegateProxy<MFMailComposeViewControllerDelegate> {
public:
    static const Protocol* protocolDescription();

    explicit BDDynamicMFMailComposeViewControllerDelegate(const Protocol* protocol) : BDDynamicDelegate(protocol) {}

    void mailComposeController(MFMailComposeViewController& controller, MFMailComposeResult result,
                               const std::shared_ptr<NSError>& error) override;

    std::shared_ptr<MFMailComposeViewControllerDelegate> realDelegate() const override;
    void setRealDelegate(const std::shared_ptr<MFMailComposeViewControllerDelegate>& delegate) override;

protected:
    bool implementsSelectorInCode(SEL selector) const override;
    bool realDelegateRespondsToSelector(SEL selector) const override;
};

class BDDynamicMFMessageComposeViewControllerDelegate final
    : public BDDynamicDelegate,
      public DelegateProxy<MFMessageComposeViewControllerDelegate> {
public:
    static const Protocol* protocolDescription();

    explicit BDDynamicMFMessageComposeViewControllerDelegate(const Protocol* protocol) : BDDynamicDelegate(protocol) {}

    void messageComposeViewController(MFMessageComposeViewController& controller, MessageComposeResult result) override;

    std::shared_ptr<MFMessageComposeViewControllerDelegate> realDelegate() const override;
    void setRealDelegate(const std::shared_ptr<MFMessageComposeViewControllerDelegate>& delegate) override;

protected:
    bool implementsSelectorInCode(SEL selector) const override;
    bool realDelegateRespondsToSelector(SEL selector) const override;
};
