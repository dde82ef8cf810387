/*
 * Gives gesture recognizers a block to run on their action. initWithHandler makes the recognizer
 * its own target and stores the block and the delay as associated values. On each action,
 * handleAction reads them back and takes the touch location at once. It then either calls the
 * block immediately or schedules it with performBlock, keeping the returned token so cancel can
 * stop the latest scheduled call. An empty block and a delay of 0 are never stored, so reads fall
 * back to an empty handler and 0.
 */
#include "networking/blocks/UIGestureRecognizer+BlockExtras.h"

#include "networking/blocks/BXHandlerBox.h"
#include "networking/blocks/NSObject+BlockExtras.h"
#include "platform/runtime/AssociatedObjects.h"
#include "platform/ui/UIView.h"

namespace {

// Association keys are told apart by address: writable statics, which the
// compiler never folds together as it may fold equal read-only constants.
char kHandlerKey;
// Holds the delay in seconds, boxed as a double.
char kDelayKey;
// Holds the token of the most recently scheduled call; each new delayed action overwrites it.
char kTokenKey;

// Returns null both when nothing is stored under the key and when the stored value is not a T.
template <typename T>
const T* boxed(const UIGestureRecognizer& recognizer, const void* key) {
    auto box = std::dynamic_pointer_cast<BXHandlerBox>(objc_getAssociatedObject(recognizer, key));
    return box ? std::any_cast<T>(&box->handler) : nullptr;
}

void store(UIGestureRecognizer& recognizer, const void* key, std::any value) {
    // An empty value removes the association instead of storing an empty box.
    objc_setAssociatedObject(recognizer, key,
                             value.has_value() ? std::make_shared<BXHandlerBox>(std::move(value)) : nullptr,
                             OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}

// The recognizer's action: read the delay and the location now, the state
// when the call runs.
void handleAction(UIGestureRecognizer& recognizer) {
    auto handler = UIGestureRecognizerBlockExtras::handler(recognizer);
    if (!handler) return;
    const double delay = UIGestureRecognizerBlockExtras::handlerDelay(recognizer);
    auto view = recognizer.view();
    // The location is taken now, at the action, so a delayed call reports this point and not where
    // the touch is later.
    const CGPoint location = recognizer.locationInView(view.get());
    std::weak_ptr<UIGestureRecognizer> weak = recognizer.sharedFromThis<UIGestureRecognizer>();
    // The recognizer is captured weakly and its state is read only when the call runs. With a
    // delay of 0.5 the block sees the state half a second later, and a recognizer freed by then
    // skips the block.
    auto call = [weak, handler, location] {
        if (auto strong = weak.lock()) handler(*strong, strong->state(), location);
    };
    // Zero, which is also what an unset delay reads as, runs the block inline and stores no token.
    if (delay == 0) {
        call();
        return;
    }
    store(recognizer, &kTokenKey, NSObjectBlockExtras::performBlock(call, delay));
}

}  // namespace

void UIGestureRecognizerBlockExtras::initWithHandler(UIGestureRecognizer& recognizer, Handler handler, double delay) {
    auto self = recognizer.sharedFromThis<UIGestureRecognizer>();
    std::weak_ptr<UIGestureRecognizer> weak = self;
    // Weak capture so the closure the recognizer holds never keeps the recognizer itself alive.
    recognizer.addTarget(self, "_handleAction:", [weak](const std::shared_ptr<NSObject>&, UIEvent*) {
        if (auto strong = weak.lock()) handleAction(*strong);
    });
    setHandler(recognizer, std::move(handler));
    setHandlerDelay(recognizer, delay);
}

UIGestureRecognizerBlockExtras::Handler UIGestureRecognizerBlockExtras::handler(const UIGestureRecognizer& recognizer) {
    const auto* handler = boxed<Handler>(recognizer, &kHandlerKey);
    return handler ? *handler : Handler();
}

void UIGestureRecognizerBlockExtras::setHandler(UIGestureRecognizer& recognizer, Handler handler) {
    // An empty block becomes an empty any, which store turns into a removal.
    store(recognizer, &kHandlerKey, handler ? std::any(std::move(handler)) : std::any());
}

double UIGestureRecognizerBlockExtras::handlerDelay(const UIGestureRecognizer& recognizer) {
    const auto* delay = boxed<double>(recognizer, &kDelayKey);
    return delay ? *delay : 0;
}

void UIGestureRecognizerBlockExtras::setHandlerDelay(UIGestureRecognizer& recognizer, double delay) {
    store(recognizer, &kDelayKey, delay == 0 ? std::any() : std::any(delay));
}

void UIGestureRecognizerBlockExtras::cancel(UIGestureRecognizer& recognizer) {
    // Only the latest token is kept, so this reaches the call scheduled by the most recent action.
    if (const auto* token = boxed<NSObjectBlockExtras::CancelToken>(recognizer, &kTokenKey))
        NSObjectBlockExtras::cancelBlock(*token);
}
