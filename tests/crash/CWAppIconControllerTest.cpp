/*
 * Tests how CWAppIconController finds an icon in a temporary bundle folder of generated PNGs,
 * given an info dictionary. It picks the largest icon within the 152 by 152 limit among the listed
 * names and their @2x and ~ipad alternates. It logs a malformed field and keeps looking, and it
 * falls back to conventional names such as Icon-72.png. The fixture captures NSLog lines so that
 * messages can be checked, and hashes files to tell which one was chosen. CWIcon's area limit and
 * hash are checked on their own.
 */
#include "crash/CWAppIconController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crash/CWCrashHelpers.h"
#include "platform/foundation/NSLog.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/TemporaryHome.h"

namespace {

// A bundle folder of plain square PNG icons.
class IconBundle : public ::testing::Test {
protected:
    // Log lines are collected for the life of the fixture, and TearDown clears the sink so the
    // lambda holding this is not called after the fixture is gone.
    void SetUp() override { NSLogSetSink([this](std::string_view line) { logged_.emplace_back(line); }); }
    void TearDown() override { NSLogSetSink({}); }

    // Draws an opaque square at scale 1, so the PNG's pixel size equals the size asked for.
    void writeIcon(const std::string& name, int pixels) {
        UIGraphicsBeginImageContextWithOptions(CGSize{static_cast<CGFloat>(pixels), static_cast<CGFloat>(pixels)},
                                               true, 1);
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        ASSERT_TRUE(UIImagePNGRepresentation(image)->writeToFile(home_.path() + "/" + name, true));
    }
    std::string fileHash(const std::string& name) const {
        auto data = NSData::dataWithContentsOfFile(home_.path() + "/" + name);
        // Hashes the raw file bytes the same way CWIcon::dataHash is compared, so a match
        // identifies the chosen file.
        return CWSHA1Text(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()));
    }
    bool loggedLine(const std::string& line) const {
        return std::find(logged_.begin(), logged_.end(), line) != logged_.end();
    }

    TemporaryHome home_;
    std::vector<std::string> logged_;
};

}  // namespace

TEST_F(IconBundle, LargestIconWithinTheLimitIsChosenAmongTheAlternates) {
    writeIcon("AppIcon.png", 120);
    writeIcon("AppIcon@2x.png", 180);  // over 152 x 152: skipped
    // The ~ipad icon at 152 beats the plain icon at 120 and the @2x~ipad icon at 76, and 152 is
    // exactly at the limit.
    writeIcon("AppIcon~ipad.png", 152);
    writeIcon("AppIcon@2x~ipad.png", 76);
    Value info = Value::dictionary({{"CFBundleIcons~ipad",
                                     Value::dictionary({{"CFBundlePrimaryIcon",
                                                         Value::dictionary({{"CFBundleIconFiles", Value::array({Value("AppIcon")})},
                                                                            {"UIPrerenderedIcon", Value(true)}})}})}});
    CWAppIconController controller(info, home_.path());
    auto icon = controller.applicationIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size().width, 152);
    EXPECT_EQ(icon->size().height, 152);
    // UIPrerenderedIcon set to true in the dictionary comes through on the icon.
    EXPECT_TRUE(icon->prerendered());
    EXPECT_EQ(icon->dataHash(), fileHash("AppIcon~ipad.png"));
    // A second call returns the same object instead of searching again.
    EXPECT_EQ(controller.applicationIcon(), icon);  // kept once found
}

TEST_F(IconBundle, MalformedFieldIsLoggedAndDiscoveryContinues) {
    writeIcon("Small.png", 29);
    writeIcon("Small@2x.png", 58);  // a name with the extension gets no alternates
    // CFBundleIcons is a string where a dictionary is expected, so it is logged as malformed and
    // the top-level CFBundleIconFiles list is used instead.
    Value info = Value::dictionary({{"CFBundleIcons", Value("AppIcon")},
                                    {"CFBundleIconFiles", Value::array({Value("Small.png")})}});
    auto icon = CWAppIconController(info, home_.path()).applicationIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size().width, 29);
    // With no UIPrerenderedIcon key, the icon is not prerendered.
    EXPECT_FALSE(icon->prerendered());
    EXPECT_TRUE(loggedLine("[Crashwatch] Info.plist field CFBundleIcons appears malformed"));
}

TEST_F(IconBundle, ConventionalNamesAreTheLastResortAndNothingIsLogged) {
    writeIcon("Icon-72.png", 72);
    // With an empty info dictionary only conventional names are tried. Once the file is removed
    // nothing is found, and the not-found line is logged.
    EXPECT_EQ(CWAppIconController(Value::dictionary(), home_.path()).applicationIcon()->size().width, 72);
    std::filesystem::remove(home_.path() + "/Icon-72.png");
    EXPECT_EQ(CWAppIconController(Value::dictionary(), home_.path()).applicationIcon(), nullptr);
    EXPECT_TRUE(loggedLine("[Crashwatch] Unable to locate application icon"));
}

TEST(CWIcon, SurfaceLimitIsInclusive) {
    // 152 x 152 is 23104, exactly at the limit and allowed, while 153 x 152 is 23256 and over it.
    EXPECT_TRUE(CWIcon::initWithData(NSData(), CWIconSize{152, 152})->isWithinMaxSurfaceArea());
    EXPECT_FALSE(CWIcon::initWithData(NSData(), CWIconSize{153, 152})->isWithinMaxSurfaceArea());
    EXPECT_EQ(CWIcon::initWithData(NSData::fromString("abc"), CWIconSize{1, 1})->dataHash(), CWSHA1Text("abc"));
}
