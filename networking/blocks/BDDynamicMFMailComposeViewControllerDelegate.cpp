/*
 * Runs the typed proxies for the mail and message composers, each bound to a single finish method.
 * protocolDescription registers that method with its type encoding, and callBlock later checks its
 * arguments against that encoding. On finish the real delegate is called first, then any attached
 * block, and the composer is dismissed when no real delegate responded.
 */
#include "networking/blocks/BDDynamicMFMailComposeViewControllerDelegate.h"

#include "platform/foundation/NSError.h"

namespace {

SEL mailSelector() {
    // A function-local static registers the selector once and then returns the same SEL, so
    // equality checks below compare against a stable value.
    static const SEL selector = sel_registerName("mailComposeController:didFinishWithResult:error:");
    return selector;
}
SEL messageSelector() {
    static const SEL selector = sel_registerName("messageComposeViewController:didFinishWithResult:");
    return selector;
}

}  // namespace

// ---- Mail ----

const Protocol* BDDynamicMFMailComposeViewControllerDelegate::protocolDescription() {
    // The protocol is registered on first call and reused; the encoding is what implementMethod
    // uses to accept or refuse a block for this selector.
    static const Protocol* protocol = Protocol::registerProtocol(
        "MFMailComposeViewControllerDelegate",
        {{"mailComposeController:didFinishWithResult:error:", "v@:@q@", false, true}});
    return protocol;
}

std::shared_ptr<MFMailComposeViewControllerDelegate> BDDynamicMFMailComposeViewControllerDelegate::realDelegate()
    const {
    // The stored pointer is untyped; the cast is valid because setRealDelegate only stores this
    // delegate type.
    return std::static_pointer_cast<MFMailComposeViewControllerDelegate>(realDelegateObject());
}

void BDDynamicMFMailComposeViewControllerDelegate::setRealDelegate(
    const std::shared_ptr<MFMailComposeViewControllerDelegate>& delegate) {
    setRealDelegateObject(delegate);
}

bool BDDynamicMFMailComposeViewControllerDelegate::implementsSelectorInCode(SEL selector) const {
    // Claiming the method in code makes respondsToSelector true even with no block or delegate, so
    // the composer still sends it and the composer still gets dismissed.
    return selector == mailSelector();
}

bool BDDynamicMFMailComposeViewControllerDelegate::realDelegateRespondsToSelector(SEL selector) const {
    auto real = realDelegate();
    // The real delegate is held weakly, so one that is gone answers false, and only the finish
    // selector is ever passed on.
    return real && selector == mailSelector() && delegateRespondsToSelector(real.get(), selector);
}

void BDDynamicMFMailComposeViewControllerDelegate::mailComposeController(MFMailComposeViewController& controller,
                                                                         MFMailComposeResult result,
                                                                         const std::shared_ptr<NSError>& error) {
    const bool handled = realDelegateRespondsToSelector(mailSelector());
    if (handled) realDelegate()->mailComposeController(controller, result, error);
    // The result is widened to long and the error passed as a raw pointer to match the registered
    // argument types; otherwise callBlock refuses and no block runs.
    callBlock<void>(mailSelector(), nullptr, &controller, static_cast<long>(result), error.get());
    // For example, with no real delegate and only a block, the block runs and then the composer
    // closes; with neither, it still closes.
    if (!handled) controller.dismissViewControllerAnimated(true);
}

// ---- Message ----

const Protocol* BDDynamicMFMessageComposeViewControllerDelegate::protocolDescription() {
    static const Protocol* protocol = Protocol::registerProtocol(
        "MFMessageComposeViewControllerDelegate",
        {{"messageComposeViewController:didFinishWithResult:", "v@:@q", false, true}});
    return protocol;
}

std::shared_ptr<MFMessageComposeViewControllerDelegate> BDDynamicMFMessageComposeViewControllerDelegate::realDelegate()
    const {
    return std::static_pointer_cast<MFMessageComposeViewControllerDelegate>(realDelegateObject());
}

void BDDynamicMFMessageComposeViewControllerDelegate::setRealDelegate(
    const std::shared_ptr<MFMessageComposeViewControllerDelegate>& delegate) {
    setRealDelegateObject(delegate);
}

bool BDDynamicMFMessageComposeViewControllerDelegate::implementsSelectorInCode(SEL selector) const {
    return selector == messageSelector();
}

bool BDDynamicMFMessageComposeViewControllerDelegate::realDelegateRespondsToSelector(SEL selector) const {
    auto real = realDelegate();
    // Same rule as the mail case: a live real delegate that implements only the message finish
    // selector.
    return real && selector == messageSelector() && delegateRespondsToSelector(real.get(), selector);
}

void BDDynamicMFMessageComposeViewControllerDelegate::messageComposeViewController(
    MFMessageComposeViewController& controller, MessageComposeResult result) {
    const bool handled = realDelegateRespondsToSelector(messageSelector());
    if (handled) realDelegate()->messageComposeViewController(controller, result);
    // Two arguments here, controller and result, matching the two-argument encoding registered
    // above.
    callBlock<void>(messageSelector(), nullptr, &controller, static_cast<long>(result));
    if (!handled) controller.dismissViewControllerAnimated(true);
}
