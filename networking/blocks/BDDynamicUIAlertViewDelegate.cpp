/*
 * Forwards each alert-view message to the real delegate when it answers the selector, then to a
 * runtime block and, for clicks and cancel, to a button handler looked up by index. All seven
 * selectors are registered as optional instance methods, and only those count as implemented. The
 * enabling question is answered by combining the real delegate's answer and the block's, either of
 * which may be missing.
 */
#include "networking/blocks/BDDynamicUIAlertViewDelegate.h"

namespace {

constexpr const char* kClicked = "alertView:clickedButtonAtIndex:";
constexpr const char* kCancel = "alertViewCancel:";
constexpr const char* kWillPresent = "willPresentAlertView:";
constexpr const char* kDidPresent = "didPresentAlertView:";
constexpr const char* kWillDismiss = "alertView:willDismissWithButtonIndex:";
constexpr const char* kDidDismiss = "alertView:didDismissWithButtonIndex:";
constexpr const char* kShouldEnable = "alertViewShouldEnableFirstOtherButton:";

// Interns the name on every call; the constants above are its only inputs here.
SEL selectorOf(const char* name) { return sel_registerName(name); }

}  // namespace

const Protocol* BDDynamicUIAlertViewDelegate::protocolDescription() {
    static const Protocol* protocol = Protocol::registerProtocol(
        "UIAlertViewDelegate", {{kClicked, "v@:@q", false, true},
                                {kCancel, "v@:@", false, true},
                                {kWillPresent, "v@:@", false, true},
                                {kDidPresent, "v@:@", false, true},
                                {kWillDismiss, "v@:@q", false, true},
                                {kDidDismiss, "v@:@q", false, true},
                                {kShouldEnable, "B@:@", false, true}});
    return protocol;
}

std::shared_ptr<UIAlertViewDelegate> BDDynamicUIAlertViewDelegate::realDelegate() const {
    return std::static_pointer_cast<UIAlertViewDelegate>(realDelegateObject());
}

void BDDynamicUIAlertViewDelegate::setRealDelegate(const std::shared_ptr<UIAlertViewDelegate>& delegate) {
    setRealDelegateObject(delegate);
}

std::shared_ptr<UIAlertViewDelegate> BDDynamicUIAlertViewDelegate::responding(const char* selector) const {
    auto real = realDelegate();
    return real && delegateRespondsToSelector(real.get(), selectorOf(selector)) ? real : nullptr;
}

bool BDDynamicUIAlertViewDelegate::implementsSelectorInCode(SEL selector) const {
    return protocolDescription()->methodDescription(selector, false, true).name != nullptr;
}

bool BDDynamicUIAlertViewDelegate::realDelegateRespondsToSelector(SEL selector) const {
    // A selector must be both registered and answered by the real delegate; either alone gives
    // false.
    auto real = realDelegate();
    return real && implementsSelectorInCode(selector) && delegateRespondsToSelector(real.get(), selector);
}

void BDDynamicUIAlertViewDelegate::callButtonHandler(long buttonIndex) {
    // Looks up the handler stored for this index; nothing runs when none is stored or it holds no
    // callable.
    if (auto handler = this->handler<ButtonHandler>(HandlerKey(buttonIndex)); handler && *handler) (*handler)();
}

void BDDynamicUIAlertViewDelegate::alertViewClickedButtonAtIndex(UIAlertView& alertView, long buttonIndex) {
    if (auto real = responding(kClicked)) real->alertViewClickedButtonAtIndex(alertView, buttonIndex);
    // Unlike the action sheet's proxy, a click runs both the runtime block and the button handler,
    // block first.
    callBlock<void>(selectorOf(kClicked), nullptr, &alertView, buttonIndex);
    callButtonHandler(buttonIndex);
}

void BDDynamicUIAlertViewDelegate::alertViewCancel(UIAlertView& alertView) {
    if (auto real = responding(kCancel)) real->alertViewCancel(alertView);
    // Uses the alert's cancel index, so a system cancel runs the cancel button's handler; no block
    // is called.
    callButtonHandler(alertView.cancelButtonIndex());
}

void BDDynamicUIAlertViewDelegate::willPresentAlertView(UIAlertView& alertView) {
    if (auto real = responding(kWillPresent)) real->willPresentAlertView(alertView);
    callBlock<void>(selectorOf(kWillPresent), nullptr, &alertView);
}

void BDDynamicUIAlertViewDelegate::didPresentAlertView(UIAlertView& alertView) {
    if (auto real = responding(kDidPresent)) real->didPresentAlertView(alertView);
    callBlock<void>(selectorOf(kDidPresent), nullptr, &alertView);
}

void BDDynamicUIAlertViewDelegate::alertViewWillDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) {
    if (auto real = responding(kWillDismiss)) real->alertViewWillDismissWithButtonIndex(alertView, buttonIndex);
    callBlock<void>(selectorOf(kWillDismiss), nullptr, &alertView, buttonIndex);
}

void BDDynamicUIAlertViewDelegate::alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) {
    if (auto real = responding(kDidDismiss)) real->alertViewDidDismissWithButtonIndex(alertView, buttonIndex);
    callBlock<void>(selectorOf(kDidDismiss), nullptr, &alertView, buttonIndex);
}

bool BDDynamicUIAlertViewDelegate::alertViewShouldEnableFirstOtherButton(UIAlertView& alertView) {
    // Stays empty when no real delegate responds.
    std::optional<bool> realAnswer;
    if (auto real = responding(kShouldEnable)) realAnswer = real->alertViewShouldEnableFirstOtherButton(alertView);
    // Starts at true; callBlock<bool> reports whether a block ran, and only then is this value
    // used.
    bool blockAnswer = true;
    const bool ran = callBlock<bool>(selectorOf(kShouldEnable), &blockAnswer, &alertView);
    // Each side that did not answer is passed as nullopt, so combinedAnswer can tell a missing
    // answer from an explicit NO.
    return combinedAnswer(realAnswer, ran ? std::optional<bool>(blockAnswer) : std::nullopt);
}
