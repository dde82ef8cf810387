/*
 * Checks that currentDevice returns one shared instance reporting a tablet idiom and model by
 * default, and that a changed idiom is visible through it. The test restores the tablet idiom at
 * the end, so later tests see the default.
 */
#include "platform/ui/UIDevice.h"

#include <gtest/gtest.h>

TEST(UIDevice, SimulatesATabletUntilTheHostSaysOtherwise) {
    auto device = UIDevice::currentDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(UIDevice::currentDevice(), device);
    EXPECT_EQ(device->userInterfaceIdiom(), UIUserInterfaceIdiomPad);
    EXPECT_EQ(device->model(), "iPad");
    EXPECT_FALSE(device->systemName().empty());
    EXPECT_FALSE(device->systemVersion().empty());

    device->setUserInterfaceIdiom(UIUserInterfaceIdiomPhone);
    EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiomPhone);
    device->setUserInterfaceIdiom(UIUserInterfaceIdiomPad);
}
