#pragma once
// While a presented screen slides or fades in or out, its window takes no
// touches, as on the platform: a finger lands on neither the screen that is
// coming nor the one underneath (whose views may be on their way out, or not
// yet hit-testable while they animate). A presentation or dismissal holds a
// block for its window for the time of its animation (UIViewController).
//
// While a window is blocked, the application gives it no new finger, and
// none to the windows below it either: the finger goes nowhere. A finger
// already down in the window when the block began ends as cancelled at its
// next move or lift.
//
// Main thread only. A window takes touches again once every block made for
// it has ended (end(), or the block's destruction).

#include <memory>

class UIWindow;

class UIWindowTouchBlock final {
public:
    explicit UIWindowTouchBlock(const UIWindow& window);
    ~UIWindowTouchBlock();
    UIWindowTouchBlock(const UIWindowTouchBlock&) = delete;
    UIWindowTouchBlock& operator=(const UIWindowTouchBlock&) = delete;

    void end();
    static bool isBlocked(const UIWindow& window);

private:
    const UIWindow* window_;
    bool ended_ = false;
};
