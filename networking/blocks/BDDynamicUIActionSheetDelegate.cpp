/*
 * Forwards each action-sheet message to the real delegate when it answers the selector, then runs
 * the proxy's own handlers or blocks. Clicks and the system's cancel go to a button handler looked
 * up by index, while presenting and dismissing go through callBlock on the same selector. All six
 * selectors are registered as optional instance methods, and only registered ones count as
 * implemented here.
 */
#include "networking/blocks/BDDynamicUIActionSheetDelegate.h"

namespace {

constexpr const char* kClicked = "actionSheet:clickedButtonAtIndex:";
constexpr const char* kCancel = "actionSheetCancel:";
constexpr const char* kWillPresent = "willPresentActionSheet:";
constexpr const char* kDidPresent = "didPresentActionSheet:";
constexpr const char* kWillDismiss = "actionSheet:willDismissWithButtonIndex:";
constexpr const char* kDidDismiss = "actionSheet:didDismissWithButtonIndex:";

// Interns the name on every call; the constants above are its only inputs here.
SEL selectorOf(const char* name) { return sel_registerName(name); }

}  // namespace

const Protocol* BDDynamicUIActionSheetDelegate::protocolDescription() {
    static const Protocol* protocol = Protocol::registerProtocol(
        "UIActionSheetDelegate", {{kClicked, "v@:@q", false, true},
                                  {kCancel, "v@:@", false, true},
                                  {kWillPresent, "v@:@", false, true},
                                  {kDidPresent, "v@:@", false, true},
                                  {kWillDismiss, "v@:@q", false, true},
                                  {kDidDismiss, "v@:@q", false, true}});
    return protocol;
}

std::shared_ptr<UIActionSheetDelegate> BDDynamicUIActionSheetDelegate::realDelegate() const {
    return std::static_pointer_cast<UIActionSheetDelegate>(realDelegateObject());
}

void BDDynamicUIActionSheetDelegate::setRealDelegate(const std::shared_ptr<UIActionSheetDelegate>& delegate) {
    setRealDelegateObject(delegate);
}

// Only asks whether the real delegate answers; callers pass only the constants declared above.
std::shared_ptr<UIActionSheetDelegate> BDDynamicUIActionSheetDelegate::responding(const char* selector) const {
    auto real = realDelegate();
    return real && delegateRespondsToSelector(real.get(), selectorOf(selector)) ? real : nullptr;
}

bool BDDynamicUIActionSheetDelegate::implementsSelectorInCode(SEL selector) const {
    return protocolDescription()->methodDescription(selector, false, true).name != nullptr;
}

// A selector must be both registered and answered by the real delegate; either alone gives false.
bool BDDynamicUIActionSheetDelegate::realDelegateRespondsToSelector(SEL selector) const {
    auto real = realDelegate();
    return real && implementsSelectorInCode(selector) && delegateRespondsToSelector(real.get(), selector);
}

void BDDynamicUIActionSheetDelegate::callButtonHandler(long buttonIndex) {
    // Looks up the handler stored for this index; nothing runs when none is stored or it holds no
    // callable.
    if (auto handler = this->handler<ButtonHandler>(HandlerKey(buttonIndex)); handler && *handler) (*handler)();
}

void BDDynamicUIActionSheetDelegate::actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, long buttonIndex) {
    if (auto real = responding(kClicked)) real->actionSheetClickedButtonAtIndex(actionSheet, buttonIndex);
    // No runtime block is called for a click; only the index's handler runs, after the real
    // delegate.
    callButtonHandler(buttonIndex);
}

void BDDynamicUIActionSheetDelegate::actionSheetCancel(UIActionSheet& actionSheet) {
    if (auto real = responding(kCancel)) real->actionSheetCancel(actionSheet);
    // Uses the sheet's cancel index, so the system's cancel runs the same handler as tapping the
    // cancel button.
    callButtonHandler(actionSheet.cancelButtonIndex());
}

void BDDynamicUIActionSheetDelegate::willPresentActionSheet(UIActionSheet& actionSheet) {
    if (auto real = responding(kWillPresent)) real->willPresentActionSheet(actionSheet);
    callBlock<void>(selectorOf(kWillPresent), nullptr, &actionSheet);
}

void BDDynamicUIActionSheetDelegate::didPresentActionSheet(UIActionSheet& actionSheet) {
    if (auto real = responding(kDidPresent)) real->didPresentActionSheet(actionSheet);
    callBlock<void>(selectorOf(kDidPresent), nullptr, &actionSheet);
}

void BDDynamicUIActionSheetDelegate::actionSheetWillDismissWithButtonIndex(UIActionSheet& actionSheet,
                                                                           long buttonIndex) {
    if (auto real = responding(kWillDismiss)) real->actionSheetWillDismissWithButtonIndex(actionSheet, buttonIndex);
    // The block gets the sheet and the index, in the order the delegate method receives them.
    callBlock<void>(selectorOf(kWillDismiss), nullptr, &actionSheet, buttonIndex);
}

void BDDynamicUIActionSheetDelegate::actionSheetDidDismissWithButtonIndex(UIActionSheet& actionSheet,
                                                                          long buttonIndex) {
    if (auto real = responding(kDidDismiss)) real->actionSheetDidDismissWithButtonIndex(actionSheet, buttonIndex);
    callBlock<void>(selectorOf(kDidDismiss), nullptr, &actionSheet, buttonIndex);
}
