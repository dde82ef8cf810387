/*
 * Stores and reads the mail and message composers' completion blocks on their dynamic delegates.
 * proxyOf fetches the dynamic delegate for the proxy's protocol and installs it in the
 * controller's delegate slot. The block is then kept as that proxy's implementation of the
 * finishing selector. Both reading and setting go through proxyOf, so either call installs the
 * proxy.
 */
#include "networking/blocks/MFComposeViewController+BlockExtras.h"

#include "networking/blocks/BDDynamicDelegateRegistration.h"
#include "networking/blocks/BDDynamicMFMailComposeViewControllerDelegate.h"
#include "platform/foundation/NSError.h"

namespace {

template <typename ProxyClass, typename Controller>
std::shared_ptr<ProxyClass> proxyOf(Controller& controller) {
    // Registration runs on every call, before the dynamic delegate is looked up.
    BDRegisterDynamicDelegates();
    auto proxy = std::dynamic_pointer_cast<ProxyClass>(
        dynamicDelegateForProtocol(controller, ProxyClass::protocolDescription()));
    // Installs the proxy in the controller's delegate slot, so the controller's messages reach it.
    controller.delegateSlot().adoptProxy(proxy);
    return proxy;
}

template <typename ProxyClass, typename Signature, typename Controller>
std::function<Signature> linkedBlock(Controller& controller, const char* selector) {
    // Looks up the block stored for the selector and reads it back as a std::function of the given
    // signature.
    auto* function = runtimeBlockFunction<Signature>(
        proxyOf<ProxyClass>(controller)->blockImplementationForMethod(sel_registerName(selector)));
    // An empty std::function is returned when no block is stored.
    return function ? *function : std::function<Signature>();
}

template <typename ProxyClass, typename Signature, typename Controller>
void setLinkedBlock(Controller& controller, const char* selector, std::function<Signature> block) {
    auto proxy = proxyOf<ProxyClass>(controller);
    // An empty block removes the stored implementation instead of storing an empty one.
    if (!block) {
        proxy->removeBlockImplementationForMethod(sel_registerName(selector));
        return;
    }
    proxy->implementMethod(sel_registerName(selector), makeRuntimeBlock<Signature>(std::move(block)));
}

// The selectors are registered again by name on each call.
constexpr const char* kMailFinished = "mailComposeController:didFinishWithResult:error:";
constexpr const char* kMessageFinished = "messageComposeViewController:didFinishWithResult:";
using MailProxy = BDDynamicMFMailComposeViewControllerDelegate;
using MessageProxy = BDDynamicMFMessageComposeViewControllerDelegate;

}  // namespace

MFMailComposeViewControllerBlockExtras::CompletionBlock MFMailComposeViewControllerBlockExtras::completionBlock(
    MFMailComposeViewController& controller) {
    // The result is passed to the block as a long and the error as a raw NSError pointer, matching
    // CompletionBlock.
    return linkedBlock<MailProxy, void(MFMailComposeViewController*, long, NSError*)>(controller, kMailFinished);
}

void MFMailComposeViewControllerBlockExtras::setCompletionBlock(MFMailComposeViewController& controller,
                                                                CompletionBlock block) {
    setLinkedBlock<MailProxy, void(MFMailComposeViewController*, long, NSError*)>(controller, kMailFinished,
                                                                                   std::move(block));
}

MFMessageComposeViewControllerBlockExtras::CompletionBlock MFMessageComposeViewControllerBlockExtras::completionBlock(
    MFMessageComposeViewController& controller) {
    // The message composer's block takes no error argument, unlike the mail composer's.
    return linkedBlock<MessageProxy, void(MFMessageComposeViewController*, long)>(controller, kMessageFinished);
}

void MFMessageComposeViewControllerBlockExtras::setCompletionBlock(MFMessageComposeViewController& controller,
                                                                   CompletionBlock block) {
    setLinkedBlock<MessageProxy, void(MFMessageComposeViewController*, long)>(controller, kMessageFinished,
                                                                              std::move(block));
}
