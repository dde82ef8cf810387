#include "networking/blocks/UIView+BlockExtras.h"

#include "networking/blocks/UIGestureRecognizer+BlockExtras.h"
#include "platform/ui/UITapGestureRecognizer.h"

void UIViewBlockExtras::whenTouches(UIView& view, unsigned long touches, unsigned long taps, TapBlock block) {
    if (!block) return;
    auto recognizer = UIGestureRecognizerBlockExtras::recognizerWithHandler<UITapGestureRecognizer>(
        [block = std::move(block)](UIGestureRecognizer&, UIGestureRecognizerState state, CGPoint) {
            if (state == UIGestureRecognizerStateEnded) block();
        });
    recognizer->setNumberOfTouchesRequired(touches);
    recognizer->setNumberOfTapsRequired(taps);
    for (const auto& existing : view.gestureRecognizers()) {
        auto tap = std::dynamic_pointer_cast<UITapGestureRecognizer>(existing);
        if (tap && tap->numberOfTouchesRequired() == touches && tap->numberOfTapsRequired() == taps)
            recognizer->requireGestureRecognizerToFail(tap);
    }
    view.addGestureRecognizer(recognizer);
}

void UIViewBlockExtras::eachSubview(const UIView& view,
                                    const std::function<void(const std::shared_ptr<UIView>&)>& block) {
    const auto subviews = view.subviews();  // a block may change them
    for (const auto& subview : subviews) block(subview);
}
