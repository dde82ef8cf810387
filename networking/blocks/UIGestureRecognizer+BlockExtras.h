#pragma once
// Gesture recognizers that call a block on their action, optionally after a
// delay: the block gets the recognizer, its state when the block runs, and
// its location in its view when the action came. A delayed call runs on the
// main queue (NSObject+BlockExtras.h) and can be cancelled until then; a new
// action replaces the pending call's token (the earlier call still runs).
// The recognizer is its own target ("_handleAction:"); block, delay and
// token are its associated values. Main thread only.

#include <functional>
#include <memory>

#include "platform/ui/UIGestureRecognizer.h"

struct UIGestureRecognizerBlockExtras {
    using Handler = std::function<void(UIGestureRecognizer& sender, UIGestureRecognizerState state, CGPoint location)>;

    // A recognizer of class T calling `handler`, `delay` seconds after each action.
    template <typename T>
    static std::shared_ptr<T> recognizerWithHandler(Handler handler, double delay = 0) {
        auto recognizer = std::make_shared<T>();
        initWithHandler(*recognizer, std::move(handler), delay);
        return recognizer;
    }
    static void initWithHandler(UIGestureRecognizer& recognizer, Handler handler, double delay = 0);

    static Handler handler(const UIGestureRecognizer& recognizer);
    static void setHandler(UIGestureRecognizer& recognizer, Handler handler);
    static double handlerDelay(const UIGestureRecognizer& recognizer);
    // A delay of exactly 0 removes the stored value.
    static void setHandlerDelay(UIGestureRecognizer& recognizer, double delay);
    // Cancels the pending delayed call, if any.
    static void cancel(UIGestureRecognizer& recognizer);
};
