/*
 * Checks the core helpers: rectangle shrinking, byte digests against fixed expected strings, idiom
 * and orientation answers, and the current orientation. The helpers are expected to ask the device
 * for its idiom once and then keep the answer. SimulatedIdiom therefore sets the device idiom and
 * clears the cached answers both on entry and on exit. A test that changes the idiom must go
 * through it or call ForgetCachedIdiom itself.
 */
#include "networking/foundation/ToolbeltCore.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"

namespace {

// Makes the device the given kind for one test, then puts the tablet back;
// the cached idiom answers are forgotten both ways.
class SimulatedIdiom {
public:
    explicit SimulatedIdiom(UIUserInterfaceIdiom idiom) { become(idiom); }
    // Always restores the tablet idiom, so later tests see a pad device whatever this one set.
    ~SimulatedIdiom() { become(UIUserInterfaceIdiomPad); }

private:
    static void become(UIUserInterfaceIdiom idiom) {
        UIDevice::currentDevice()->setUserInterfaceIdiom(idiom);
        ForgetCachedIdiom();
    }
};

}  // namespace

TEST(ToolbeltCore, ShrinkRectSizeKeepsTheOrigin) {
    struct Case {
        const char* name;
        CGRect rect;
        CGFloat dx, dy;
        CGRect expected;
    };
    // First row: width 100 - 30 = 70 and height 50 - 10 = 40, with the origin unchanged. Negative
    // amounts add to the size instead.
    const std::array cases{
        Case{"shrinks", CGRectMake(10, 20, 100, 50), 30, 10, CGRectMake(10, 20, 70, 40)},
        Case{"grows for negative amounts", CGRectMake(-5, 0, 10, 10), -5, -2, CGRectMake(-5, 0, 15, 12)},
        Case{"nothing to take", CGRectMake(1, 2, 3, 4), 0, 0, CGRectMake(1, 2, 3, 4)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ShrinkRectSize(row.rect, row.dx, row.dy), row.expected);
    }
}

TEST(ToolbeltCore, DigestsOfBytesMatchKnownVectors) {
    // Each digest is compared as text against a fixed expected string.
    const NSData bytes(std::vector<uint8_t>{0x00, 0xff, 0x10});
    EXPECT_EQ(MD5HashFromData(NSData()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(SHA1HashFromData(NSData()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(MD5HashFromData(NSData::fromString("abc")), "900150983cd24fb0d6963f7d28e17f72");
    // Bytes that are not text, with leading zero digits in their digests' bytes.
    EXPECT_EQ(MD5HashFromData(bytes), "481e4551ec039aada760901cf52b1917");
    EXPECT_EQ(SHA1HashFromData(bytes), "a14c2fba17201c1ead45b6c4af4409fbfc16ba8a");
}

TEST(ToolbeltCore, OrientationAnswersFollowTheDeviceIdiom) {
    struct Case {
        const char* name;
        UIUserInterfaceIdiom idiom;
        long orientation;
        bool supported;
        CGFloat toolbarHeight;
    };
    constexpr auto phone = UIUserInterfaceIdiomPhone;
    constexpr auto pad = UIUserInterfaceIdiomPad;
    // A phone supports portrait and both landscapes but not upside down. Its toolbar height is 44
    // only for the two portrait values and 33 for every other number, including unknown,
    // out-of-range and negative ones. A pad supports all four and always uses 44.
    const std::array cases{
        Case{"phone portrait", phone, 1, true, 44.0},
        Case{"phone upside down", phone, 2, false, 44.0},
        Case{"phone landscape right", phone, 3, true, 33.0},
        Case{"phone landscape left", phone, 4, true, 33.0},
        Case{"phone unknown orientation", phone, 0, false, 33.0},
        Case{"phone number just past the last", phone, 5, false, 33.0},
        Case{"phone number past any bit", phone, 40, false, 33.0},
        Case{"phone negative number", phone, -1, false, 33.0},
        Case{"pad portrait", pad, 1, true, 44.0},
        Case{"pad upside down", pad, 2, true, 44.0},
        Case{"pad landscape right", pad, 3, true, 44.0},
        Case{"pad landscape left", pad, 4, true, 44.0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new SimulatedIdiom for each row, so each row's idiom is asked afresh and restored
        // afterwards.
        SimulatedIdiom device(row.idiom);
        const auto orientation = static_cast<UIInterfaceOrientation>(row.orientation);
        EXPECT_EQ(IsPadIdiom(), row.idiom == pad);
        EXPECT_EQ(IsPhoneIdiom(), row.idiom == phone);
        EXPECT_EQ(IsSupportedOrientation(orientation), row.supported);
        EXPECT_DOUBLE_EQ(ToolbarHeightForOrientation(orientation), row.toolbarHeight);
    }
}

TEST(ToolbeltCore, IdiomIsAskedOnceThenCached) {
    SimulatedIdiom tablet(UIUserInterfaceIdiomPad);
    EXPECT_TRUE(IsPadIdiom());
    EXPECT_FALSE(IsPhoneIdiom());

    // Changing the device alone leaves the cached pad answers in place, upside-down support
    // included. Only ForgetCachedIdiom makes the phone visible.
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiomPhone);
    EXPECT_TRUE(IsPadIdiom());
    EXPECT_FALSE(IsPhoneIdiom());
    EXPECT_TRUE(IsSupportedOrientation(UIInterfaceOrientationPortraitUpsideDown));

    ForgetCachedIdiom();
    EXPECT_FALSE(IsPadIdiom());
    EXPECT_TRUE(IsPhoneIdiom());
    EXPECT_FALSE(IsSupportedOrientation(UIInterfaceOrientationPortraitUpsideDown));
}

TEST(ToolbeltCore, CurrentInterfaceOrientationIsTheStatusBars) {
    auto application = UIApplication::sharedApplication();
    // The helper is expected to read the status bar orientation on each call, so changes show at
    // once. The test ends with portrait set.
    EXPECT_EQ(CurrentInterfaceOrientation(), application->statusBarOrientation());
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(CurrentInterfaceOrientation(), UIInterfaceOrientationLandscapeRight);
    application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    EXPECT_EQ(CurrentInterfaceOrientation(), UIInterfaceOrientationPortrait);
}
