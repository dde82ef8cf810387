#pragma once
// UIKeyboard: the simulated software keyboard. It comes up while the key
// window's first responder requires it (text inputs) and goes down when none
// does, except that a form sheet that disables automatic keyboard dismissal
// keeps it up. It is 768 × 264 points in portrait and 1024 × 352 in
// landscape, docked at the bottom of the interface, and slides in or out in
// 0.25 s.
//
// Notifications on the default centre (object nullptr), with frames in
// screen (= main window) coordinates under "UIKeyboardFrameBeginUserInfoKey"
// and "UIKeyboardFrameEndUserInfoKey" (NSValue rectangles), the duration
// under "UIKeyboardAnimationDurationUserInfoKey" and the curve under
// "UIKeyboardAnimationCurveUserInfoKey": showing posts will-change-frame and
// will-show at once, did-change-frame and did-show after the slide; hiding
// the same with will-hide and did-hide. A rotation while up moves it to the
// new bottom with a will-change-frame, will-show, did-change-frame, did-show.
//
// One process-wide instance; main thread only.

#include <memory>

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIInterfaceOrientation.h"

class NSTimer;

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* UIKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* UIKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
inline constexpr const char* UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* UIKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

class UIKeyboard final {
public:
    static std::shared_ptr<UIKeyboard> sharedKeyboard();

    static constexpr double kAnimationDuration = 0.25;

    bool isVisible() const { return visible_; }
    // Where the keyboard is (or would be) docked, in screen coordinates.
    CGRect frame() const;
    static CGRect dockedFrame(UIInterfaceOrientation orientation);
    static CGRect hiddenFrame(UIInterfaceOrientation orientation);

    // Shows or hides the keyboard for the key window's first responder.
    void update();
    // The interface turned: a visible keyboard moves to the new bottom.
    void orientationChanged(UIInterfaceOrientation from, UIInterfaceOrientation to);
    // A change the notifications have not finished announcing (a slide under way).
    bool isAnimating() const { return animating_ > 0; }

private:
    void show();
    void hide();
    void announce(const char* will, const char* did, CGRect begin, CGRect end);

    bool visible_ = false;
    int animating_ = 0;
};
