#pragma once
// UIScreen: the simulated tablet's screen. Its bounds are the portrait
// screen in points (768 x 1024), whatever the interface orientation, as the
// platform reports them; its scale (pixels per point) is the graphics layer's
// main-screen scale, so changing that setting changes what the screen says.
//
// One process-wide instance (mainScreen), made on first use, that lives
// for the whole run; safe from any thread.

#include <memory>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGGeometry.h"

class UIScreen final : public NSObject {
public:
    static std::shared_ptr<UIScreen> mainScreen();

    CGRect bounds() const;
    // The bounds less the status bar's 20 points at the top while it shows.
    CGRect applicationFrame() const;
    CGFloat scale() const;

private:
    UIScreen() = default;
};
