#pragma once
// Internal to the UI library: how a view's property setter takes part in an
// animation block. A setter wraps its change in a UIViewAnimatedChange; when
// an animation block is running on this thread (and actions are not
// disabled), the change becomes a layer animation from the value before the
// change (or the one shown now, with BeginFromCurrentState) to the new one.

#include <optional>

#include "platform/graphics/CAAnimation.h"

class UIView;

enum class UIViewAnimatedProperty { Position, Bounds, Transform, Opacity, BackgroundColor };

class UIViewAnimatedChange {
public:
    UIViewAnimatedChange(UIView& view, UIViewAnimatedProperty property);
    ~UIViewAnimatedChange();
    UIViewAnimatedChange(const UIViewAnimatedChange&) = delete;
    UIViewAnimatedChange& operator=(const UIViewAnimatedChange&) = delete;

private:
    UIView& view_;
    const char* key_;
    std::optional<CAAnimationValue> from_;
};
