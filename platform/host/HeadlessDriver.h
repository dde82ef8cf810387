#pragma once
// HeadlessDriver: drives the application the way a user would, for tests and
// for the application's headless mode: fingers on the screen (tap, double
// tap, two-finger tap, long press, drag with a velocity), typing into the
// first responder, turning the device, moving the clock and waiting until
// the interface is idle, and screenshots (HeadlessHost).
//
// Points are screen points in portrait (the main window's coordinates); the
// *View variants aim at a view's centre. Time: when the process runs on a
// virtual clock (tests), advanceClock and the gestures' pauses move it;
// otherwise they let real time pass while the main run loop runs. Main
// thread only; every call returns with the main run loop turned until idle,
// so the effects of the input have happened.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIDevice.h"

class UIView;

class HeadlessDriver final {
public:
    void tap(CGPoint point);
    void tapView(const std::shared_ptr<UIView>& view);
    void doubleTap(CGPoint point);
    // Two fingers 20 points apart around `point`, landing and lifting together.
    void twoFingerTap(CGPoint point);
    void longPress(CGPoint point, double seconds = 1.0);
    // From `from` to `to` in steps of 1/60 s, moving at `velocity` points per second.
    void drag(CGPoint from, CGPoint to, double velocity = 1000);

    // Typing goes to the key window's first responder when it takes text
    // (UIKeyInput); false when nothing took it.
    bool typeText(const std::string& text);
    bool pressReturn();
    bool pressDelete();

    // Turns the device; the interface follows when its controllers agree.
    void rotate(UIDeviceOrientation orientation);

    void advanceClock(double seconds);
    // Turns the main run loop (moving a virtual clock on while animations or
    // timers wait) until no animation runs, no scroll view moves on its own,
    // no block or timer is due, the keyboard is still and `setBusyCheck`'s
    // test says nothing is loading.
    // False when still busy after `maxSeconds` of (virtual or real) time.
    bool runUntilIdle(double maxSeconds = 10);
    // Turns the main run loop the same way until `condition` holds, whatever
    // else still runs; false when it does not hold after `maxSeconds`.
    bool runUntil(const std::function<bool()>& condition, double maxSeconds);
    // Ends every animation running in the windows at once: their layers show
    // their final values and their completions run (as not finished) on the
    // next turn of the loop.
    void finishAnimations();
    // Something outside the interface that idle must wait for (loads in flight).
    void setBusyCheck(std::function<bool()> isBusy) { isBusy_ = std::move(isBusy); }

    bool screenshot(const std::string& path) const;

private:
    void touch(const std::vector<CGPoint>& points, int phase);
    void pause(double seconds);
    bool isIdle() const;

    uint64_t nextFinger_ = 1;
    std::vector<uint64_t> fingers_;
    std::function<bool()> isBusy_;
};
