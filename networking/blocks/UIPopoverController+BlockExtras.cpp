/*
 * Keeps popover blocks on the popover's dynamic delegate. Every access first makes sure the
 * dynamic delegates are registered, then fetches the proxy for the popover delegate protocol and
 * has the popover's delegate slot adopt it. Getters read the block implementation stored for one
 * selector, and setters install or remove it. The two blocks differ only in their selector and
 * signature.
 */
#include "networking/blocks/UIPopoverController+BlockExtras.h"

#include "networking/blocks/BDDynamicDelegateRegistration.h"
#include "networking/blocks/BDDynamicUIPopoverControllerDelegate.h"

namespace {

using Proxy = BDDynamicUIPopoverControllerDelegate;

// Runs on every read and write, so the proxy sits in the delegate slot before any block is read or
// stored.
std::shared_ptr<Proxy> proxyOf(UIPopoverController& popover) {
    BDRegisterDynamicDelegates();
    auto proxy = std::dynamic_pointer_cast<Proxy>(dynamicDelegateForProtocol(popover, Proxy::protocolDescription()));
    popover.delegateSlot().adoptProxy(proxy);
    return proxy;
}

template <typename Signature>
std::function<Signature> linkedBlock(UIPopoverController& popover, const char* selector) {
    auto* function =
        runtimeBlockFunction<Signature>(proxyOf(popover)->blockImplementationForMethod(sel_registerName(selector)));
    // A null function pointer means no block is stored for the selector; the caller then gets an
    // empty function.
    return function ? *function : std::function<Signature>();
}

template <typename Signature>
void setLinkedBlock(UIPopoverController& popover, const char* selector, std::function<Signature> block) {
    auto proxy = proxyOf(popover);
    // An empty block removes the selector's implementation rather than installing an empty one.
    if (!block) {
        proxy->removeBlockImplementationForMethod(sel_registerName(selector));
        return;
    }
    proxy->implementMethod(sel_registerName(selector), makeRuntimeBlock<Signature>(std::move(block)));
}

// Blocks are stored and looked up by these selector strings, so each must match its delegate
// message exactly.
constexpr const char* kShouldDismiss = "popoverControllerShouldDismissPopover:";
constexpr const char* kDidDismiss = "popoverControllerDidDismissPopover:";

}  // namespace

UIPopoverControllerBlockExtras::ShouldDismissBlock UIPopoverControllerBlockExtras::shouldDismissBlock(
    UIPopoverController& popover) {
    return linkedBlock<bool(UIPopoverController*)>(popover, kShouldDismiss);
}

void UIPopoverControllerBlockExtras::setShouldDismissBlock(UIPopoverController& popover, ShouldDismissBlock block) {
    setLinkedBlock<bool(UIPopoverController*)>(popover, kShouldDismiss, std::move(block));
}

UIPopoverControllerBlockExtras::DidDismissBlock UIPopoverControllerBlockExtras::didDismissBlock(
    UIPopoverController& popover) {
    return linkedBlock<void(UIPopoverController*)>(popover, kDidDismiss);
}

void UIPopoverControllerBlockExtras::setDidDismissBlock(UIPopoverController& popover, DidDismissBlock block) {
    setLinkedBlock<void(UIPopoverController*)>(popover, kDidDismiss, std::move(block));
}
