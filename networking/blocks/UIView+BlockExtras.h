#pragma once
// Block extras of views: blocks on a view's touches, a block on taps of a
// number of fingers, and a block over the subviews. A touch block runs after
// the view's own handling of the touches has passed them on, with the touches
// and the event; a view without touch blocks behaves as before. A new tap block made with the same fingers and taps as
// tap recognizers the view has waits for each of them to fail, so the
// earlier one wins a shared gesture. Main thread only.

#include <functional>
#include <memory>

#include "platform/ui/UIView.h"

struct UIViewBlockExtras {
    using TapBlock = std::function<void()>;
    using TouchBlock = std::function<void(const UITouchSet& touches, UIEvent* event)>;

    // The touch blocks of a view (empty when unset); setting an empty block removes it.
    static TouchBlock onTouchDownBlock(const UIView& view);
    static void setOnTouchDownBlock(UIView& view, TouchBlock block);
    static TouchBlock onTouchMoveBlock(const UIView& view);
    static void setOnTouchMoveBlock(UIView& view, TouchBlock block);
    static TouchBlock onTouchUpBlock(const UIView& view);
    static void setOnTouchUpBlock(UIView& view, TouchBlock block);

    // Calls `block` when `touches` fingers tap `taps` times; an empty block does nothing.
    static void whenTouches(UIView& view, unsigned long touches, unsigned long taps, TapBlock block);
    static void whenTapped(UIView& view, TapBlock block) { whenTouches(view, 1, 1, std::move(block)); }
    // A single tap of two fingers (not two taps of one).
    static void whenDoubleTapped(UIView& view, TapBlock block) { whenTouches(view, 2, 1, std::move(block)); }
    // The subviews in order.
    static void eachSubview(const UIView& view, const std::function<void(const std::shared_ptr<UIView>&)>& block);
};
