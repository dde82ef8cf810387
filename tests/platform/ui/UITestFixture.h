#pragma once
// A fixture for tests of the interface: virtual time (animations end when
// the test moves the clock), and the shared application, device and keyboard
// left as every test found them (portrait, no URL opener, keyboard down).

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <cairo.h>

#include "platform/foundation/NSRunLoop.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

// The pixel at (x, y) of an image as 0xAARRGGBB (premultiplied).
inline uint32_t pixelAt(const UIImage& image, int x, int y) {
    cairo_surface_t* surface = image.CGImage()->cairoSurface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
}

class UITestFixture : public ::testing::Test {
protected:
    void TearDown() override {
        settle();
        UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
        application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
        application->setURLOpener(nullptr);
        UIView::setAnimationsEnabled(true);
        settle();
    }

    // Moves virtual time on in frames until `done` holds (or 10 s passed),
    // turning the main run loop at each step.
    bool advanceUntil(const std::function<bool()>& done, double limit = 10) {
        for (double t = 0; t <= limit; t += 1.0 / 60) {
            NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
            if (done()) return true;
            clock.advance(1.0 / 60);
        }
        return done();
    }
    // Lets every running animation and queued block finish.
    void settle() {
        for (int i = 0; i < 120; ++i) {
            clock.advance(1.0 / 60);
            NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
        }
    }
    // A visible key window filling the screen.
    std::shared_ptr<UIWindow> makeKeyWindow() {
        auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        return window;
    }

    VirtualClock clock;
    std::shared_ptr<UIApplication> application = UIApplication::sharedApplication();
};
