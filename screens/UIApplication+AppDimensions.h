#pragma once
// The room the application has on the screen: the main screen's size turned
// to an interface orientation, less the status bar's height while it shows.
// Reads the shared application and screen; main thread only.

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIInterfaceOrientation.h"

struct UIApplicationAppDimensions {
    // sizeInOrientation of the status bar's current orientation.
    static CGSize currentSize();
    // Width and height swapped for the landscape orientations.
    static CGSize sizeInOrientation(UIInterfaceOrientation orientation);
};
