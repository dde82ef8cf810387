#include "networking/blocks/UIView+BlockExtras.h"

#include <any>

#include "networking/blocks/BXHandlerBox.h"
#include "networking/blocks/UIGestureRecognizer+BlockExtras.h"
#include "platform/runtime/AssociatedObjects.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "platform/ui/UIViewTouchObserver.h"

namespace {

// Association keys are told apart by address: writable statics.
char kTouchDownKey;
char kTouchMoveKey;
char kTouchUpKey;

UIViewBlockExtras::TouchBlock touchBlock(const UIView& view, const void* key) {
    auto box = std::dynamic_pointer_cast<BXHandlerBox>(objc_getAssociatedObject(view, key));
    const auto* block = box ? std::any_cast<UIViewBlockExtras::TouchBlock>(&box->handler) : nullptr;
    return block ? *block : UIViewBlockExtras::TouchBlock();
}

void runTouchBlock(UIView& view, UIViewTouchPhase phase, const UITouchSet& touches, UIEvent* event) {
    const void* key = phase == UIViewTouchPhase::began ? &kTouchDownKey
                      : phase == UIViewTouchPhase::moved ? &kTouchMoveKey
                                                         : &kTouchUpKey;
    if (auto block = touchBlock(view, key)) block(touches, event);
}

void setTouchBlock(UIView& view, const void* key, UIViewBlockExtras::TouchBlock block) {
    // Views learn of their touches through one observer, set with the first block.
    UIViewSetTouchObserver(&runTouchBlock);
    objc_setAssociatedObject(view, key, block ? std::make_shared<BXHandlerBox>(std::any(std::move(block))) : nullptr,
                             OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}

}  // namespace

UIViewBlockExtras::TouchBlock UIViewBlockExtras::onTouchDownBlock(const UIView& view) {
    return touchBlock(view, &kTouchDownKey);
}
void UIViewBlockExtras::setOnTouchDownBlock(UIView& view, TouchBlock block) {
    setTouchBlock(view, &kTouchDownKey, std::move(block));
}
UIViewBlockExtras::TouchBlock UIViewBlockExtras::onTouchMoveBlock(const UIView& view) {
    return touchBlock(view, &kTouchMoveKey);
}
void UIViewBlockExtras::setOnTouchMoveBlock(UIView& view, TouchBlock block) {
    setTouchBlock(view, &kTouchMoveKey, std::move(block));
}
UIViewBlockExtras::TouchBlock UIViewBlockExtras::onTouchUpBlock(const UIView& view) {
    return touchBlock(view, &kTouchUpKey);
}
void UIViewBlockExtras::setOnTouchUpBlock(UIView& view, TouchBlock block) {
    setTouchBlock(view, &kTouchUpKey, std::move(block));
}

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
