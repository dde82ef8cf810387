#pragma once
// Block extras of views: a block on taps of a number of fingers, and a block
// over the subviews. A new tap block made with the same fingers and taps as
// tap recognizers the view has waits for each of them to fail, so the
// earlier one wins a shared gesture. Main thread only.

#include <functional>
#include <memory>

#include "platform/ui/UIView.h"

struct UIViewBlockExtras {
    using TapBlock = std::function<void()>;

    // Calls `block` when `touches` fingers tap `taps` times; an empty block does nothing.
    static void whenTouches(UIView& view, unsigned long touches, unsigned long taps, TapBlock block);
    static void whenTapped(UIView& view, TapBlock block) { whenTouches(view, 1, 1, std::move(block)); }
    // A single tap of two fingers (not two taps of one).
    static void whenDoubleTapped(UIView& view, TapBlock block) { whenTouches(view, 2, 1, std::move(block)); }
    // The subviews in order.
    static void eachSubview(const UIView& view, const std::function<void(const std::shared_ptr<UIView>&)>& block);
};
