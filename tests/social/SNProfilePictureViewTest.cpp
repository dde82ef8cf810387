/*
 * Checks how the profile picture view builds its picture query from the pixel width and the
 * cropping, when it fetches again, what it shows without an ID or after a failed fetch, and how it
 * looks on screen. Each test scripts the fake server's /picture routes and reads back, in order,
 * the picture requests that were made. The square cropping asks for a width and height in pixels,
 * and the original cropping asks for a size type.
 */
#include "social/SNProfilePictureView.h"

#include <array>

#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIViewController.h"
#include "tests/social/SocialScreenTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

class SNProfilePictureViewTest : public SocialScreenTest {
protected:
    // Collects each request whose path contains /picture, in the order the server logged them.
    std::vector<std::string> pictureRequests() const {
        std::vector<std::string> targets;
        for (const auto& request : server_.requests())
            if (request.path.find("/picture") != std::string::npos) targets.push_back(request.target);
        return targets;
    }
};

TEST_F(SNProfilePictureViewTest, TheQueryFollowsThePixelWidthAndTheCropping) {
    struct Case {
        const char* name;
        CGFloat scale;
        CGFloat width;
        long cropping;
        const char* query;
    };
    // Square: points times scale, so 40 × 2 = 80. Original: a pixel width up to 50 is small,
    // exactly 100 (50 × 2) is normal and 102 (51 × 2) is large; 100.7 is cut to 100 and so is
    // normal.
    const std::array cases{
        Case{"square at scale 2", 2, 40, 0, "width=80&height=80&migration_bundle=fbsdk:20131212"},
        Case{"square at scale 1", 1, 64, 0, "width=64&height=64&migration_bundle=fbsdk:20131212"},
        Case{"original up to 50 pixels is small", 1, 50, 1, "type=small"},
        Case{"original of 100 pixels is normal", 2, 50, 1, "type=normal"},
        Case{"original over 100 pixels is large", 2, 51, 1, "type=large"},
        Case{"a fractional width is cut", 1, 100.7, 1, "type=normal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before create so that the new view reads this case's scale.
        UIGraphicsSetMainScreenScale(c.scale);
        auto view = SNProfilePictureView::create(CGRectMake(0, 0, c.width, c.width));
        view->setPictureCropping(c.cropping);
        EXPECT_EQ(view->imageQueryParamString(), c.query);
    }
}

TEST_F(SNProfilePictureViewTest, APictureIsFetchedOnlyWhenTheIDCroppingOrSizeChanges) {
    server_.http().route("/42/picture", [](const RecordedRequest&) { return pngReply(30, 30, 0.9, 0.3, 0.1); });
    auto view = SNProfilePictureView::create(CGRectMake(0, 0, 64, 64));
    view->setProfileID(std::string("42"));
    // Setting the same ID twice sends only one request.
    view->setProfileID(std::string("42"));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return view->connection() == nullptr; }));
    ASSERT_EQ(pictureRequests(), (std::vector<std::string>{"/42/picture?width=64&height=64&migration_bundle=fbsdk:20131212"}));
    ASSERT_NE(view->imageView()->image(), nullptr);
    EXPECT_EQ(view->imageView()->image()->size(), CGSizeMake(30, 30));
    // Larger than the picture: shown centred, unscaled.
    EXPECT_EQ(view->imageView()->contentMode(), UIViewContentModeCenter);

    view->layoutSubviews();
    view->layoutSubviews();
    EXPECT_EQ(pictureRequests().size(), 1u) << "layout without a change fetches nothing";

    // Shrinking to 20 points changes the pixel size, so the next layout fetches again; the
    // 30-pixel picture now exceeds the view and is fitted.
    view->setFrame(CGRectMake(0, 0, 20, 20));
    view->layoutSubviews();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return pictureRequests().size() == 2 && !view->connection(); }));
    EXPECT_EQ(pictureRequests().back(), "/42/picture?width=20&height=20&migration_bundle=fbsdk:20131212");
    EXPECT_EQ(view->imageView()->contentMode(), UIViewContentModeScaleAspectFit);

    view->setPictureCropping(SNProfilePictureCroppingOriginal);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return pictureRequests().size() == 3; }));
    // The original cropping at 20 pixels wide asks for the small type.
    EXPECT_EQ(pictureRequests().back(), "/42/picture?type=small");
}

TEST_F(SNProfilePictureViewTest, WithoutAnIDTheBlankSilhouetteOfTheCroppingShows) {
    // With no ID the view shows a built-in silhouette for the cropping, 200 × 240 for original and
    // 200 × 200 for square, and sends no request.
    auto view = SNProfilePictureView::initWithProfileID(std::nullopt, SNProfilePictureCroppingOriginal);
    view->setFrame(CGRectMake(0, 0, 64, 64));
    view->refreshImage(true);
    ASSERT_NE(view->imageView()->image(), nullptr);
    EXPECT_EQ(view->imageView()->image()->size(), CGSizeMake(200, 240));
    EXPECT_EQ(view->imageView()->contentMode(), UIViewContentModeScaleAspectFit);
    view->setPictureCropping(SNProfilePictureCroppingSquare);
    EXPECT_EQ(view->imageView()->image()->size(), CGSizeMake(200, 200));
    EXPECT_TRUE(pictureRequests().empty());
}

TEST_F(SNProfilePictureViewTest, AFailedFetchKeepsThePictureShown) {
    server_.http().route("/7/picture", [](const RecordedRequest&) { return pngReply(64, 64, 0.1, 0.5, 0.9); });
    // Profile 8 answers with a 404.
    server_.http().reply("/8/picture", FakeGraphServer::json("{}", 404));
    auto view = SNProfilePictureView::create(CGRectMake(0, 0, 64, 64));
    view->setProfileID(std::string("7"));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !view->connection(); }));
    auto shown = view->imageView()->image();
    ASSERT_NE(shown, nullptr);
    view->setProfileID(std::string("8"));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !view->connection(); }));
    // The failed fetch leaves the very same image object in place.
    EXPECT_EQ(view->imageView()->image(), shown);
}

TEST_F(SNProfilePictureViewTest, ScreenshotOfAProfilePictureAndTheBlankSilhouette) {
    server_.http().route("/42/picture", [](const RecordedRequest&) { return pngReply(128, 128, 0.23, 0.35, 0.6); });
    auto root = std::make_shared<UIViewController>();
    showInWindow(root);
    auto picture = SNProfilePictureView::create(CGRectMake(100, 100, 128, 128));
    picture->setProfileID(std::string("42"));
    auto blank = SNProfilePictureView::initWithProfileID(std::nullopt, SNProfilePictureCroppingOriginal);
    // A 100 × 120 frame for the blank view, next to the 128-point fetched picture.
    blank->setFrame(CGRectMake(300, 100, 100, 120));
    root->view()->addSubview(picture);
    root->view()->addSubview(blank);
    // Waits until the fetched picture is on show before the layout and the screenshot.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !picture->connection() && picture->imageView()->image(); }));
    root->view()->layoutIfNeeded();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(socialScreenshotFolder() + "/profile-picture.png", 1));
}
