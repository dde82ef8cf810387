#pragma once
// DesktopHost: shows the application in a GTK 3 window. The window shows the
// application's visible windows, the keyboard and the status bar (with the
// network-activity flag) as the headless host draws them, at the logical
// screen's 768 × 1024 points scaled to fit the window (the logical screen
// never changes size with the window) and turned upright for the
// interface's orientation.
//
// Input: the left button is one finger; the right button, or the left with
// Ctrl held, a two-finger tap; the wheel drags one finger from the pointer;
// typed characters, Return and BackSpace go to the key window's text input.
// Ctrl+Left / Ctrl+Right (and the Device menu) turn the device.
//
// Web views made after the host started get the desktop back end: a
// browser-engine view placed over the web view's place on the screen.
//
// The main run loop runs inside GTK's main loop (RunLoopGSource): no
// polling, no added latency. One host per process, made after openDisplay
// succeeded; main thread only. Without a display the application runs headless.

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/CGGeometry.h"

typedef struct _GtkWidget GtkWidget;
class UIWebView;

class DesktopHost final {
public:
    // True when a display is there (DISPLAY or WAYLAND_DISPLAY) and GTK opened it.
    static bool openDisplay(int* argc, char*** argv);
    // The host, made on first use once the display is open; nullptr without one.
    static DesktopHost* shared();

    void show();
    // Runs GTK's main loop until the application terminates (or the window is closed).
    void runUntilTerminated();
    // Turns GTK's main loop until `predicate` holds or `seconds` of real time passed.
    bool runUntil(const std::function<bool()>& predicate, double seconds = 10);

    GtkWidget* window() const;
    GtkWidget* canvas() const;
    // Between screen points (portrait, as touches are given) and canvas pixels.
    CGPoint canvasPointForScreenPoint(CGPoint point) const;
    CGPoint screenPointForCanvasPoint(double x, double y) const;
    // Canvas pixels per screen point.
    double displayScale() const;

    // Turns the device a quarter turn.
    void rotate(bool clockwise);
    // Paints the screen again soon (and places the web views afresh).
    void setNeedsDisplay();
    // How many times the canvas has been painted.
    unsigned long framesDrawn() const;
    // The window's pixels as the display shows them, as PNG.
    bool writeWindowScreenshot(const std::string& path) const;

    // For the desktop web view back end: shows `widget` where `webView` is,
    // while it is visible, until removeWebView.
    void addWebView(UIWebView& webView, GtkWidget* widget);
    void removeWebView(GtkWidget* widget);

    ~DesktopHost();

private:
    struct State;
    DesktopHost();
    std::unique_ptr<State> state_;
};
