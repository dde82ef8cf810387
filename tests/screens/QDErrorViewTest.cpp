/*
 * Checks the full-screen failure overlay and the table that picks its type. setErrorType alone
 * sets the message text, whether the retry link shows and what it says. QDChooseLoadFailure maps
 * an error, a card list description and a card count to a type plus a flag for telling the message
 * checker, and that type is then fed straight to an overlay. The on-screen fixture puts the
 * overlay in a key window 44 points below the top, with both views resizing with their parent, to
 * check centring in both orientations, taps on the link reaching the delegate, and a screenshot's
 * colours.
 */
#include "screens/QDErrorView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDQueryParameter.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURLError.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "screens/QDLoadFailureChoice.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

constexpr const char* kTryAgain = "tap to try again";

// Counts each delegate call, so a tap that reaches neither method leaves both counts unchanged.
class RecordingDelegate : public QDErrorViewDelegate {
public:
    void tryAgain() override { ++tries; }
    void showLogin() override { ++logins; }
    int tries = 0;
    int logins = 0;
};

struct ShownTexts {
    std::string message;
    bool linkShown;
    std::string linkTitle;
};

// Reads what the user sees: the label's text, whether the link shows, and the link's normal-state
// title, which is read even while the link is hidden.
ShownTexts textsOf(const QDErrorView& overlay) {
    return {overlay.errorLabel()->text(), !overlay.retryLink()->isHidden(),
            overlay.retryLink()->titleForState(UIControlStateNormal)};
}

// What the overlay shows for each type; types without a message show nothing.
TEST(QDErrorViewTest, EachTypeShowsItsExactMessageAndLink) {
    struct Case {
        int32_t type;
        ShownTexts shown;
    };
    // Types 0 to 3 show the link, and type 3 titles it "login"; 4 and 5 hide it; 6 and -1 get
    // neither a message nor a link. Hidden links keep the try-again title.
    const Case cases[] = {
        {0, {"sorry, quindara.com is not\navailable. please try again later.", true, kTryAgain}},
        {1, {"oops! something went wrong.\nplease try again later.", true, kTryAgain}},
        {2, {"no internet connection\nplease try again later.", true, kTryAgain}},
        {3, {"please login to see or save\nyour favorites.", true, "login"}},
        {4, {"sorry, no results found.", false, kTryAgain}},
        {5, {"welcome!\ngo add some favorites!", false, kTryAgain}},
        {6, {"", false, kTryAgain}},
        {-1, {"", false, kTryAgain}},
    };
    auto overlay = QDErrorView::create(CGRectMake(0, 0, 768, 1004), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        overlay->setErrorType(c.type);
        const ShownTexts shown = textsOf(*overlay);
        EXPECT_EQ(shown.message, c.shown.message);
        EXPECT_EQ(shown.linkShown, c.shown.linkShown);
        EXPECT_EQ(shown.linkTitle, c.shown.linkTitle);
        // allowRetry follows the link's visibility in every row, type 3 included.
        EXPECT_EQ(overlay->allowRetry(), c.shown.linkShown);
    }
}

TEST(QDErrorViewTest, StartsWithHiddenLinkAndEmptyMessageAndChangesBothTextsWithTheType) {
    auto overlay = QDErrorView::create(CGRectMake(0, 0, 768, 1004), nullptr);
    EXPECT_TRUE(overlay->retryLink()->isHidden());
    EXPECT_EQ(overlay->errorLabel()->text(), "");
    EXPECT_EQ(overlay->imageView()->image(), UIImage::imageNamed("error.png"));
    ASSERT_NE(overlay->imageView()->image(), nullptr);

    // Login first, then generic: the link's title must come back from "login" to the try-again
    // text.
    overlay->setErrorType(QDErrorTypeLoginRequired);
    overlay->setErrorType(QDErrorTypeGeneric);
    EXPECT_EQ(overlay->errorLabel()->text(), "oops! something went wrong.\nplease try again later.");
    EXPECT_EQ(overlay->retryLink()->titleForState(UIControlStateNormal), kTryAgain);
    // The same overlay serves every failure: it keeps one container as its only subview.
    ASSERT_EQ(overlay->subviews().size(), 1u);
    EXPECT_EQ(overlay->subviews()[0], overlay->containerView());
}

// The error-choice table: which failure of the card list gives which
// overlay, and with it which texts the user reads.
TEST(QDLoadFailureChoiceTest, EachFailureGivesItsOverlayAndTexts) {
    struct Case {
        const char* name;
        std::shared_ptr<NSError> error;
        int cardSource;
        bool categoryFilter;
        long count;
        int32_t type;
        bool tellsMessageChecker;
        const char* message;
    };
    const auto error = [](const char* domain, long code) { return NSError::errorWithDomain(domain, code); };
    // In this table the flag is true exactly where the type is 0 or 1. The domain matters: the
    // offline code in NSURLErrorDomain gives type 2, the same code in another domain gives 1, and
    // 503 gives 0 from either. A card-list error gives 3 with card source 1 and 1 with source 0.
    // With no error, a count above zero gives 1, while a count of 0 gives 5 for an unfiltered
    // source 1 and 4 with a category filter or with source 0. A refusal gives 1 whatever the
    // count.
    const Case cases[] = {
        {"offline", error(NSURLErrorDomain, NSURLErrorNotConnectedToInternet), 0, false, 0, 2, false,
         "no internet connection\nplease try again later."},
        {"offline code in another domain", error("NKNetworkingErrorDomain", -1009), 0, false, 0, 1, true,
         "oops! something went wrong.\nplease try again later."},
        {"503 from URL loading", error(NSURLErrorDomain, 503), 0, false, 0, 0, true,
         "sorry, quindara.com is not\navailable. please try again later."},
        {"503 from anywhere", error("NKNetworkingErrorDomain", 503), 1, false, 0, 0, true,
         "sorry, quindara.com is not\navailable. please try again later."},
        {"favourites without login", error(QDCardListErrorDomain, 0), 1, false, 0, 3, false,
         "please login to see or save\nyour favorites."},
        {"list error on all cards", error(QDCardListErrorDomain, 0), 0, false, 0, 1, true,
         "oops! something went wrong.\nplease try again later."},
        {"refused by the server", error("QDError", 0), 0, false, 30, 1, true,
         "oops! something went wrong.\nplease try again later."},
        {"no favourites yet", nullptr, 1, false, 0, 5, false, "welcome!\ngo add some favorites!"},
        {"no favourites in the category", nullptr, 1, true, 0, 4, false, "sorry, no results found."},
        {"no cards at all", nullptr, 0, false, 0, 4, false, "sorry, no results found."},
        {"no error but cards counted", nullptr, 0, false, 48, 1, true,
         "oops! something went wrong.\nplease try again later."},
        {"no error, favourites counted", nullptr, 1, false, 3, 1, true,
         "oops! something went wrong.\nplease try again later."},
    };
    auto overlay = QDErrorView::create(CGRectMake(0, 0, 768, 1004), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDCardListDescription description;
        description.setCardSource(c.cardSource);
        // The category parameter is the only filter used here; with source 1 and no cards it turns
        // type 5 into 4.
        if (c.categoryFilter) description.replaceQueryParameters({std::make_shared<QDCategoryQueryParameter>("cars")});
        const QDLoadFailureChoice choice = QDChooseLoadFailure(c.error, description, c.count);
        EXPECT_EQ(choice.errorType, c.type);
        EXPECT_EQ(choice.tellsMessageChecker, c.tellsMessageChecker);
        // The chosen type goes through the overlay, so each row also fixes the text the user
        // reads.
        overlay->setErrorType(choice.errorType);
        EXPECT_EQ(overlay->errorLabel()->text(), c.message);
    }
}

class QDErrorViewOnScreenTest : public UITestFixture {
protected:
    void SetUp() override {
        window = makeKeyWindow();
        root = std::make_shared<UIView>(window->bounds());
        // Root and overlay both stretch with their parent, so resizing root later resizes the
        // overlay.
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        window->addSubview(root);
        // The delegate member is built before SetUp runs, so it exists when the overlay is given
        // it.
        overlay = QDErrorView::create(CGRectMake(0, 44, 768, 980), delegate);
        overlay->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root->addSubview(overlay);
    }
    void TearDown() override {
        window->setHidden(true);
        UITestFixture::TearDown();
    }

    // The overlay's content in the overlay's coordinates.
    CGRect inOverlay(const std::shared_ptr<UIView>& view) const {
        // Parts sit inside the container, so their frames are converted to overlay coordinates to
        // compare with the container's frame.
        return view->convertRectToView(view->bounds(), overlay.get());
    }

    void expectCentredLayout(CGSize overlaySize) {
        // Lays out first so frames reflect the overlay's current size.
        overlay->layoutIfNeeded();
        SCOPED_TRACE(::testing::PrintToString(overlaySize));
        EXPECT_TRUE(CGSizeEqualToSize(overlay->bounds().size, overlaySize)) << ::testing::PrintToString(overlay->bounds());
        const CGRect container = overlay->containerView()->frame();
        const CGRect label = inOverlay(overlay->errorLabel());
        const CGRect image = inOverlay(overlay->imageView());
        const CGRect link = inOverlay(overlay->retryLink());
        // Full width, centred vertically, as tall as its content.
        EXPECT_NEAR(container.origin.x, 0, 0.5);
        EXPECT_NEAR(container.size.width, overlaySize.width, 0.5);
        // The container's height is 20 + label + 30 + 128 + 30 + 56, and its middle sits at half
        // the overlay's height, within half a point.
        EXPECT_NEAR(CGRectGetMidY(container), overlaySize.height / 2, 0.5);
        for (const CGRect& part : {label, image, link}) EXPECT_NEAR(CGRectGetMidX(part), overlaySize.width / 2, 0.5);
        // Message, 30 points, picture, 30 points, link flush with the bottom.
        EXPECT_NEAR(CGRectGetMinY(label) - CGRectGetMinY(container), 20, 0.5);
        EXPECT_NEAR(CGRectGetMinY(image) - CGRectGetMaxY(label), 30, 0.5);
        EXPECT_NEAR(CGRectGetMinY(link) - CGRectGetMaxY(image), 30, 0.5);
        EXPECT_NEAR(CGRectGetMaxY(link), CGRectGetMaxY(container), 0.5);
        EXPECT_TRUE(CGSizeEqualToSize(image.size, CGSizeMake(128, 128))) << ::testing::PrintToString(image);
        EXPECT_TRUE(CGSizeEqualToSize(link.size, CGSizeMake(280, 56))) << ::testing::PrintToString(link);
        // Two lines of the message fit.
        EXPECT_GT(label.size.height, 50);
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> root;
    std::shared_ptr<QDErrorView> overlay;
    HeadlessDriver driver;
};

TEST_F(QDErrorViewOnScreenTest, ContentIsCentredInBothOrientations) {
    overlay->setErrorType(QDErrorTypeGeneric);
    expectCentredLayout(CGSizeMake(768, 980));

    // Turned to landscape, the screen's view is wider than tall.
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    // Root goes to 1024 × 768; the overlay keeps its 44-point offset and follows, giving 768 − 44
    // = 724 in height.
    root->setFrame(CGRectMake(0, 0, 1024, 768));
    expectCentredLayout(CGSizeMake(1024, 724));
}

TEST_F(QDErrorViewOnScreenTest, TappingTheLinkRetriesOrAsksForALogin) {
    overlay->setErrorType(QDErrorTypeNoInternet);
    overlay->layoutIfNeeded();
    // The link says try again here, so the tap reaches tryAgain only.
    driver.tapView(overlay->retryLink());
    EXPECT_EQ(delegate->tries, 1);
    EXPECT_EQ(delegate->logins, 0);

    overlay->setErrorType(QDErrorTypeLoginRequired);
    // The same link now reaches showLogin instead of tryAgain.
    driver.tapView(overlay->retryLink());
    EXPECT_EQ(delegate->tries, 1);
    EXPECT_EQ(delegate->logins, 1);

    // Without a link there is nothing to tap where it was.
    const CGPoint linkCentre = overlay->retryLink()->convertPointToView(
        CGPointMake(CGRectGetMidX(overlay->retryLink()->bounds()), CGRectGetMidY(overlay->retryLink()->bounds())),
        nullptr);
    // Both types hide the link; the tap lands at its old centre, in window coordinates, and must
    // reach neither method.
    for (int32_t type : {QDErrorTypeNoResults, QDErrorTypeNoFavorites}) {
        overlay->setErrorType(type);
        driver.tap(linkCentre);
    }
    EXPECT_EQ(delegate->tries, 1);
    EXPECT_EQ(delegate->logins, 1);

    // A delegate that went away is not called, and nothing breaks.
    overlay->setErrorType(QDErrorTypeGeneric);
    // Drops the fixture's only reference to the delegate; delegate() then returns null, and the
    // tap on the generic link must call nothing.
    delegate.reset();
    driver.tap(linkCentre);
    EXPECT_EQ(overlay->delegate(), nullptr);
}

TEST_F(QDErrorViewOnScreenTest, ScreenshotShowsMessagePictureAndLinkOnGrey) {
    overlay->setErrorType(QDErrorTypeLoginRequired);
    auto image = screenshotOf(*overlay, "error-overlay-login");
    ASSERT_NE(image, nullptr);
    // The same grey is sampled near two opposite corners of the overlay.
    const uint32_t grey = 0x595B58FF;
    EXPECT_TRUE(pixelNear(*image, 5, 5, grey));
    EXPECT_TRUE(pixelNear(*image, 760, 970, grey));

    const CGRect picture = inOverlay(overlay->imageView());
    // The ring's left edge is light, its hollow grey.
    EXPECT_TRUE(pixelNear(*image, int(picture.origin.x + 3), int(CGRectGetMidY(picture)), 0xEDEDE8FF, 12));
    // 3 points in from the picture's left edge for the ring, with a tolerance of 12; 30 points in
    // for its hollow.
    EXPECT_TRUE(pixelNear(*image, int(picture.origin.x + 30), int(CGRectGetMidY(picture)), grey));

    const CGRect link = inOverlay(overlay->retryLink());
    // The link's white frame, its grey inside away from the title.
    EXPECT_TRUE(pixelNear(*image, int(CGRectGetMidX(link)), int(link.origin.y + 1), 0xFFFFFFFF, 12));
    // 12 points in from the link's left edge at mid-height, away from the centred title.
    EXPECT_TRUE(pixelNear(*image, int(link.origin.x + 12), int(CGRectGetMidY(link)), grey));

    // White letters on the message's two lines.
    const CGRect label = inOverlay(overlay->errorLabel());
    // Scans every x across the label at one row for a near-white pixel, with a tolerance of 40.
    auto whiteInRow = [&](CGFloat y) {
        for (int x = int(label.origin.x); x < int(CGRectGetMaxX(label)); ++x) {
            if (pixelNear(*image, x, int(y), 0xFFFFFFFF, 40)) return true;
        }
        return false;
    };
    bool firstLine = false, secondLine = false;
    // The top half is searched for the first line and the bottom half for the second, one point at
    // a time, so each line is found wherever it lies in its half.
    for (CGFloat dy = 0; dy < label.size.height / 2; dy += 1) {
        firstLine = firstLine || whiteInRow(label.origin.y + dy);
        secondLine = secondLine || whiteInRow(CGRectGetMidY(label) + dy);
    }
    EXPECT_TRUE(firstLine);
    EXPECT_TRUE(secondLine);
}

}  // namespace
