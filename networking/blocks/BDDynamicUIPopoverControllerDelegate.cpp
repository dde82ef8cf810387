/*
 * Relays the popover controller's two delegate messages, first to the real delegate when it
 * responds and then to any block attached for the same selector. Each selector is registered once,
 * in a function-local static, and compared by identity. The answer to whether the popover may be
 * dismissed comes from combinedAnswer, which learns which of the two sides actually answered.
 */
#include "networking/blocks/BDDynamicUIPopoverControllerDelegate.h"

namespace {

SEL shouldDismissSelector() {
    static const SEL selector = sel_registerName("popoverControllerShouldDismissPopover:");
    return selector;
}
SEL didDismissSelector() {
    static const SEL selector = sel_registerName("popoverControllerDidDismissPopover:");
    return selector;
}

}  // namespace

const Protocol* BDDynamicUIPopoverControllerDelegate::protocolDescription() {
    // Registered once on first use; each entry gives a selector name, its type encoding and two
    // flags.
    static const Protocol* protocol = Protocol::registerProtocol(
        "UIPopoverControllerDelegate", {{"popoverControllerShouldDismissPopover:", "B@:@", false, true},
                                        {"popoverControllerDidDismissPopover:", "v@:@", false, true}});
    return protocol;
}

std::shared_ptr<UIPopoverControllerDelegate> BDDynamicUIPopoverControllerDelegate::realDelegate() const {
    return std::static_pointer_cast<UIPopoverControllerDelegate>(realDelegateObject());
}

void BDDynamicUIPopoverControllerDelegate::setRealDelegate(const std::shared_ptr<UIPopoverControllerDelegate>& delegate) {
    setRealDelegateObject(delegate);
}

bool BDDynamicUIPopoverControllerDelegate::implementsSelectorInCode(SEL selector) const {
    return selector == shouldDismissSelector() || selector == didDismissSelector();
}

bool BDDynamicUIPopoverControllerDelegate::realDelegateRespondsToSelector(SEL selector) const {
    auto real = realDelegate();
    // All three must hold, so the real delegate is never reported as responding to a selector
    // outside the two handled here.
    return real && implementsSelectorInCode(selector) && delegateRespondsToSelector(real.get(), selector);
}

bool BDDynamicUIPopoverControllerDelegate::popoverControllerShouldDismissPopover(UIPopoverController& popoverController) {
    // Stays empty when the real delegate does not respond.
    std::optional<bool> realAnswer;
    if (realDelegateRespondsToSelector(shouldDismissSelector()))
        realAnswer = realDelegate()->popoverControllerShouldDismissPopover(popoverController);
    bool blockAnswer = true;
    // blockAnswer keeps its default unless a block runs, and it is passed on only when callBlock
    // reports that one ran.
    const bool ran = callBlock<bool>(shouldDismissSelector(), &blockAnswer, &popoverController);
    return combinedAnswer(realAnswer, ran ? std::optional<bool>(blockAnswer) : std::nullopt);
}

void BDDynamicUIPopoverControllerDelegate::popoverControllerDidDismissPopover(UIPopoverController& popoverController) {
    // The real delegate hears of the dismissal before the block does.
    if (realDelegateRespondsToSelector(didDismissSelector()))
        realDelegate()->popoverControllerDidDismissPopover(popoverController);
    callBlock<void>(didDismissSelector(), nullptr, &popoverController);
}
