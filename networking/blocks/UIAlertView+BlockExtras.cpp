/*
 * Routes an alert view's button handlers and its show, dismiss and enable blocks through the
 * alert's dynamic delegate. Every entry point passes through proxyOf, which registers the dynamic
 * delegates, finds the alert's proxy and has the alert's delegate slot adopt it. Button handlers
 * are keyed by index in the proxy's handler table. The other blocks are installed as
 * implementations of the delegate protocol's selectors. showAlertViewWithTitle builds, configures
 * and shows an alert in one call.
 */
#include "networking/blocks/UIAlertView+BlockExtras.h"

#include "networking/blocks/BDDynamicDelegateRegistration.h"
#include "networking/blocks/BDDynamicUIAlertViewDelegate.h"
#include "platform/foundation/NSBundle.h"

namespace {

using Proxy = BDDynamicUIAlertViewDelegate;

// Runs on every access, so the first function called leaves the alert's delegate slot adopting the
// proxy. Calling it again repeats the lookup and the adoption.
std::shared_ptr<Proxy> proxyOf(UIAlertView& alert) {
    BDRegisterDynamicDelegates();
    auto proxy = std::dynamic_pointer_cast<Proxy>(dynamicDelegateForProtocol(alert, Proxy::protocolDescription()));
    alert.delegateSlot().adoptProxy(proxy);
    return proxy;
}

// The key doubles as the default value, and is returned unchanged when there is no main bundle.
std::string localized(const char* key) {
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, key, "") : key;
}

// When no matching block implementation is found for the selector, an empty function is returned.
template <typename Signature>
std::function<Signature> linkedBlock(UIAlertView& alert, const char* selector) {
    auto* function =
        runtimeBlockFunction<Signature>(proxyOf(alert)->blockImplementationForMethod(sel_registerName(selector)));
    return function ? *function : std::function<Signature>();
}

// An empty block removes the selector's implementation; any other block is wrapped with the given
// signature and installed.
template <typename Signature>
void setLinkedBlock(UIAlertView& alert, const char* selector, std::function<Signature> block) {
    auto proxy = proxyOf(alert);
    if (!block) {
        proxy->removeBlockImplementationForMethod(sel_registerName(selector));
        return;
    }
    proxy->implementMethod(sel_registerName(selector), makeRuntimeBlock<Signature>(std::move(block)));
}

constexpr const char* kWillPresent = "willPresentAlertView:";
constexpr const char* kDidPresent = "didPresentAlertView:";
constexpr const char* kWillDismiss = "alertView:willDismissWithButtonIndex:";
constexpr const char* kDidDismiss = "alertView:didDismissWithButtonIndex:";
// The only selector here whose block returns a value, the bool that enables the first other
// button.
constexpr const char* kShouldEnable = "alertViewShouldEnableFirstOtherButton:";

}  // namespace

// An empty cancel title with no other buttons becomes the localized "Dismiss", so the alert shows
// at least one button. With other buttons, an empty cancel title is passed through as it is. The
// handler is set as the did-dismiss block, which receives the clicked index; no per-button
// handlers are stored.
std::shared_ptr<UIAlertView> UIAlertViewBlockExtras::showAlertViewWithTitle(
    const std::string& title, const std::string& message, const std::string& cancelButtonTitle,
    const std::vector<std::string>& otherButtonTitles, DismissBlock handler) {
    std::string cancelTitle = cancelButtonTitle;
    if (cancelTitle.empty() && otherButtonTitles.empty()) cancelTitle = localized("Dismiss");
    auto alert = std::make_shared<UIAlertView>(title, message, nullptr, cancelTitle);
    proxyOf(*alert);
    for (const auto& other : otherButtonTitles) alert->addButtonWithTitle(other);
    if (handler) setDidDismissBlock(*alert, std::move(handler));
    // Shown only after the proxy and the did-dismiss block are in place, so the dismissal callback
    // finds the block.
    alert->show();
    return alert;
}

std::shared_ptr<UIAlertView> UIAlertViewBlockExtras::alertViewWithTitle(const std::string& title,
                                                                        const std::string& message) {
    // Created with an empty cancel title and no buttons; the proxy is adopted before anything is
    // added.
    auto alert = std::make_shared<UIAlertView>(title, message, nullptr, "");
    proxyOf(*alert);
    return alert;
}

long UIAlertViewBlockExtras::addButtonWithTitle(UIAlertView& alert, const std::string& title, ButtonHandler handler) {
    const long index = alert.addButtonWithTitle(title);
    setHandler(alert, std::move(handler), index);
    return index;
}

// Always adds a new button, even when a cancel button already exists. An empty title becomes the
// localized "Cancel". With buttons 0 and 1 present, the new one is 2, and 2 becomes both the
// cancel index and the handler key.
long UIAlertViewBlockExtras::setCancelButtonWithTitle(UIAlertView& alert, const std::string& title,
                                                      ButtonHandler handler) {
    const long index = alert.addButtonWithTitle(title.empty() ? localized("Cancel") : title);
    alert.setCancelButtonIndex(index);
    setHandler(alert, std::move(handler), index);
    return index;
}

// An empty handler is stored as an empty std::any under the index's key, not as an empty function.
void UIAlertViewBlockExtras::setHandler(UIAlertView& alert, ButtonHandler handler, long buttonIndex) {
    auto proxy = proxyOf(alert);
    if (handler) {
        proxy->setHandler(BDDynamicDelegate::HandlerKey(buttonIndex), std::move(handler));
    } else {
        proxy->setHandler(BDDynamicDelegate::HandlerKey(buttonIndex), std::any());
    }
}

UIAlertViewBlockExtras::ButtonHandler UIAlertViewBlockExtras::handlerForButtonAtIndex(UIAlertView& alert,
                                                                                      long buttonIndex) {
    // value_or gives an empty handler when nothing usable is stored under the index.
    return proxyOf(alert)->handler<ButtonHandler>(BDDynamicDelegate::HandlerKey(buttonIndex)).value_or(ButtonHandler());
}

UIAlertViewBlockExtras::ButtonHandler UIAlertViewBlockExtras::cancelBlock(UIAlertView& alert) {
    return handlerForButtonAtIndex(alert, alert.cancelButtonIndex());
}

// A cancel index of -1 means there is no cancel button; a non-empty handler then adds one titled
// with the localized "Cancel". An empty handler, or an alert that already has a cancel button,
// goes to setHandler at the current index, -1 included.
void UIAlertViewBlockExtras::setCancelBlock(UIAlertView& alert, ButtonHandler handler) {
    if (handler && alert.cancelButtonIndex() == -1) {
        setCancelButtonWithTitle(alert, "", std::move(handler));
        return;
    }
    setHandler(alert, std::move(handler), alert.cancelButtonIndex());
}

UIAlertViewBlockExtras::AlertBlock UIAlertViewBlockExtras::willShowBlock(UIAlertView& alert) {
    return linkedBlock<void(UIAlertView*)>(alert, kWillPresent);
}
void UIAlertViewBlockExtras::setWillShowBlock(UIAlertView& alert, AlertBlock block) {
    setLinkedBlock<void(UIAlertView*)>(alert, kWillPresent, std::move(block));
}
UIAlertViewBlockExtras::AlertBlock UIAlertViewBlockExtras::didShowBlock(UIAlertView& alert) {
    return linkedBlock<void(UIAlertView*)>(alert, kDidPresent);
}
void UIAlertViewBlockExtras::setDidShowBlock(UIAlertView& alert, AlertBlock block) {
    setLinkedBlock<void(UIAlertView*)>(alert, kDidPresent, std::move(block));
}
UIAlertViewBlockExtras::DismissBlock UIAlertViewBlockExtras::willDismissBlock(UIAlertView& alert) {
    return linkedBlock<void(UIAlertView*, long)>(alert, kWillDismiss);
}
void UIAlertViewBlockExtras::setWillDismissBlock(UIAlertView& alert, DismissBlock block) {
    setLinkedBlock<void(UIAlertView*, long)>(alert, kWillDismiss, std::move(block));
}
UIAlertViewBlockExtras::DismissBlock UIAlertViewBlockExtras::didDismissBlock(UIAlertView& alert) {
    return linkedBlock<void(UIAlertView*, long)>(alert, kDidDismiss);
}
void UIAlertViewBlockExtras::setDidDismissBlock(UIAlertView& alert, DismissBlock block) {
    setLinkedBlock<void(UIAlertView*, long)>(alert, kDidDismiss, std::move(block));
}
UIAlertViewBlockExtras::EnableBlock UIAlertViewBlockExtras::shouldEnableFirstOtherButtonBlock(UIAlertView& alert) {
    // Read back with the bool signature it was installed under.
    return linkedBlock<bool(UIAlertView*)>(alert, kShouldEnable);
}
void UIAlertViewBlockExtras::setShouldEnableFirstOtherButtonBlock(UIAlertView& alert, EnableBlock block) {
    setLinkedBlock<bool(UIAlertView*)>(alert, kShouldEnable, std::move(block));
}
