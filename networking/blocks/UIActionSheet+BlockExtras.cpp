/*
 * Routes an action sheet's button handlers and its show and dismiss blocks through the sheet's
 * dynamic delegate. Every entry point passes through proxyOf, which registers the dynamic
 * delegates, finds the sheet's proxy and has the sheet's delegate slot adopt it. Button handlers
 * are kept in the proxy's handler table, keyed by button index. Show and dismiss blocks are
 * installed as implementations of the delegate protocol's selectors. The cancel button's title
 * depends on the device idiom.
 */
#include "networking/blocks/UIActionSheet+BlockExtras.h"

#include "networking/blocks/BDDynamicDelegateRegistration.h"
#include "networking/blocks/BDDynamicUIActionSheetDelegate.h"
#include "platform/foundation/NSBundle.h"
#include "platform/ui/UIDevice.h"

namespace {

using Proxy = BDDynamicUIActionSheetDelegate;

// Runs on every access, so whichever function is called first leaves the sheet's delegate slot
// adopting the proxy. Calling it again repeats the lookup and the adoption.
std::shared_ptr<Proxy> proxyOf(UIActionSheet& sheet) {
    BDRegisterDynamicDelegates();
    auto proxy = std::dynamic_pointer_cast<Proxy>(dynamicDelegateForProtocol(sheet, Proxy::protocolDescription()));
    sheet.delegateSlot().adoptProxy(proxy);
    return proxy;
}

// The key doubles as the default value, and is returned unchanged when there is no main bundle, so
// "Cancel" falls back to "Cancel".
std::string localized(const char* key) {
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, key, "") : key;
}

// The selector name is registered through sel_registerName on each call. When no matching block
// implementation is found, an empty function is returned.
template <typename Signature>
std::function<Signature> linkedBlock(UIActionSheet& sheet, const char* selector) {
    auto* function =
        runtimeBlockFunction<Signature>(proxyOf(sheet)->blockImplementationForMethod(sel_registerName(selector)));
    return function ? *function : std::function<Signature>();
}

// An empty block removes the implementation for the selector; any other block is wrapped with the
// given signature and installed.
template <typename Signature>
void setLinkedBlock(UIActionSheet& sheet, const char* selector, std::function<Signature> block) {
    auto proxy = proxyOf(sheet);
    if (!block) {
        proxy->removeBlockImplementationForMethod(sel_registerName(selector));
        return;
    }
    proxy->implementMethod(sel_registerName(selector), makeRuntimeBlock<Signature>(std::move(block)));
}

// Delegate protocol selectors whose installed implementations carry the show and dismiss blocks.
constexpr const char* kWillPresent = "willPresentActionSheet:";
constexpr const char* kDidPresent = "didPresentActionSheet:";
constexpr const char* kWillDismiss = "actionSheet:willDismissWithButtonIndex:";
constexpr const char* kDidDismiss = "actionSheet:didDismissWithButtonIndex:";

}  // namespace

// proxyOf is called only for its effect: the sheet adopts its proxy before any button or block is
// added.
std::shared_ptr<UIActionSheet> UIActionSheetBlockExtras::actionSheetWithTitle(const std::string& title) {
    auto sheet = std::make_shared<UIActionSheet>(title, nullptr, "", "");
    proxyOf(*sheet);
    return sheet;
}

// The handler is keyed by whatever index the sheet returns. For a sheet that already has buttons 0
// and 1, the new button gets index 2, and its handler sits under HandlerKey(2).
long UIActionSheetBlockExtras::addButtonWithTitle(UIActionSheet& sheet, const std::string& title,
                                                  ButtonHandler handler) {
    const long index = sheet.addButtonWithTitle(title);
    setHandler(sheet, std::move(handler), index);
    return index;
}

// The destructive button is added like any other, so addButtonWithTitle stores its handler; only
// then is its index marked destructive.
long UIActionSheetBlockExtras::setDestructiveButtonWithTitle(UIActionSheet& sheet, const std::string& title,
                                                             ButtonHandler handler) {
    const long index = addButtonWithTitle(sheet, title, std::move(handler));
    sheet.setDestructiveButtonIndex(index);
    return index;
}

// Traces: on the pad, an empty title leaves shown empty, so no button is added, and the handler
// and cancel index stay at the current cancelButtonIndex. On the phone, an empty title becomes the
// localized "Cancel"; with buttons 0 and 1 already there, it is added at 2, and 2 becomes both the
// handler key and the cancel index. A non-empty title adds a button on either device.
long UIActionSheetBlockExtras::setCancelButtonWithTitle(UIActionSheet& sheet, const std::string& title,
                                                        ButtonHandler handler) {
    long index = sheet.cancelButtonIndex();
    std::string shown = title;
    if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad && shown.empty())
        shown = localized("Cancel");
    if (!shown.empty()) index = sheet.addButtonWithTitle(shown);
    setHandler(sheet, std::move(handler), index);
    sheet.setCancelButtonIndex(index);
    return index;
}

// An empty handler is stored as an empty std::any under the index's key, not as an empty function.
void UIActionSheetBlockExtras::setHandler(UIActionSheet& sheet, ButtonHandler handler, long buttonIndex) {
    auto proxy = proxyOf(sheet);
    if (handler) {
        proxy->setHandler(BDDynamicDelegate::HandlerKey(buttonIndex), std::move(handler));
    } else {
        proxy->setHandler(BDDynamicDelegate::HandlerKey(buttonIndex), std::any());
    }
}

// value_or gives an empty handler when the proxy holds nothing usable under that index.
UIActionSheetBlockExtras::ButtonHandler UIActionSheetBlockExtras::handlerForButtonAtIndex(UIActionSheet& sheet,
                                                                                          long buttonIndex) {
    return proxyOf(sheet)->handler<ButtonHandler>(BDDynamicDelegate::HandlerKey(buttonIndex)).value_or(ButtonHandler());
}

UIActionSheetBlockExtras::ButtonHandler UIActionSheetBlockExtras::cancelBlock(UIActionSheet& sheet) {
    return handlerForButtonAtIndex(sheet, sheet.cancelButtonIndex());
}

// The index is read when this is called. If the cancel index changes later, the handler stays
// under the old index.
void UIActionSheetBlockExtras::setCancelBlock(UIActionSheet& sheet, ButtonHandler handler) {
    setHandler(sheet, std::move(handler), sheet.cancelButtonIndex());
}

UIActionSheetBlockExtras::SheetBlock UIActionSheetBlockExtras::willShowBlock(UIActionSheet& sheet) {
    // The show and dismiss accessors below pair a selector with the signature its block was
    // installed under.
    return linkedBlock<void(UIActionSheet*)>(sheet, kWillPresent);
}
void UIActionSheetBlockExtras::setWillShowBlock(UIActionSheet& sheet, SheetBlock block) {
    setLinkedBlock<void(UIActionSheet*)>(sheet, kWillPresent, std::move(block));
}
UIActionSheetBlockExtras::SheetBlock UIActionSheetBlockExtras::didShowBlock(UIActionSheet& sheet) {
    return linkedBlock<void(UIActionSheet*)>(sheet, kDidPresent);
}
void UIActionSheetBlockExtras::setDidShowBlock(UIActionSheet& sheet, SheetBlock block) {
    setLinkedBlock<void(UIActionSheet*)>(sheet, kDidPresent, std::move(block));
}
UIActionSheetBlockExtras::DismissBlock UIActionSheetBlockExtras::willDismissBlock(UIActionSheet& sheet) {
    return linkedBlock<void(UIActionSheet*, long)>(sheet, kWillDismiss);
}
void UIActionSheetBlockExtras::setWillDismissBlock(UIActionSheet& sheet, DismissBlock block) {
    setLinkedBlock<void(UIActionSheet*, long)>(sheet, kWillDismiss, std::move(block));
}
UIActionSheetBlockExtras::DismissBlock UIActionSheetBlockExtras::didDismissBlock(UIActionSheet& sheet) {
    return linkedBlock<void(UIActionSheet*, long)>(sheet, kDidDismiss);
}
void UIActionSheetBlockExtras::setDidDismissBlock(UIActionSheet& sheet, DismissBlock block) {
    setLinkedBlock<void(UIActionSheet*, long)>(sheet, kDidDismiss, std::move(block));
}
