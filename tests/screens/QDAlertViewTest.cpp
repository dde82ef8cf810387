/*
 * Tests the QDAlertView panel on the shared BlockBackground overlay window. It covers how buttons
 * are laid out into rows, the panel's height and centring, dismissal and which button action runs,
 * stacking of several alerts, rotation, the cutting of long texts, and scrolling of tall messages.
 * SetUp makes a key window. TearDown dismisses every alert still listed by shownAlerts, settles
 * and hides that window, so alerts left by one test do not carry into the next. Buttons are found
 * by view tag, and taps go through application->sendTouches in portrait screen points, so hit
 * testing runs across the windows as it does for a finger.
 */
#include "screens/QDAlertView.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWindow.h"
#include "screens/BlockBackground.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// kShort and kShort2 are short enough to share a row; kLong is not, which forces full rows
// wherever it appears.
const std::string kShort = "ok";
const std::string kShort2 = "cancel";
const std::string kLong = "remember this search for later";

// Concatenates `piece` `times` times. Reserving first avoids regrowth for the 100,000-line and
// 5,000-character inputs below.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text.append(piece);
    return text;
}

// Lines "line 1" to "line <count>", one under the other.
std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
    return text;
}

class QDAlertViewTest : public UITestFixture {
protected:
    void SetUp() override { screen = makeKeyWindow(); }
    void TearDown() override {
        // Index -1 matches no button, so clearing leftovers runs no action. settle then lets any
        // fade-out finish before the window is hidden.
        for (const auto& alert : QDAlertView::shownAlerts()) alert->dismissWithClickedButtonIndex(-1, false);
        settle();
        screen->setHidden(true);
        UITestFixture::TearDown();
    }

    // Builds an alert that is not yet shown, with one button per title. When `pressed` is given,
    // each action appends its own index to it, so a test can see which action ran and how often.
    static std::shared_ptr<QDAlertView> alertWithButtons(const std::vector<std::string>& titles,
                                                         std::vector<int>* pressed = nullptr) {
        auto alert = QDAlertView::alertWithTitle("title", "message");
        for (std::size_t i = 0; i < titles.size(); ++i)
            alert->addButtonWithTitle(titles[i], [pressed, i] {
                if (pressed) pressed->push_back(int(i));
            });
        return alert;
    }
    // Buttons carry the tag index + 1, so index 0 is looked up as tag 1. A missing tag or a view
    // that is not a UIButton gives nullptr.
    static std::shared_ptr<UIButton> button(const QDAlertView& alert, long index) {
        return std::dynamic_pointer_cast<UIButton>(alert.view()->viewWithTag(index + 1));
    }
    static std::vector<std::shared_ptr<UILabel>> labels(const QDAlertView& alert) {
        std::vector<std::shared_ptr<UILabel>> found;
        for (const auto& subview : alert.view()->subviews())
            if (auto label = std::dynamic_pointer_cast<UILabel>(subview)) found.push_back(label);
        return found;
    }
    // A finger's tap at a point of the screen (portrait screen points).
    void tapScreenAt(CGPoint point) {
        // The same touch id 7 is used for both phases, so the began and ended events belong to one
        // touch.
        application->sendTouches({{7, UITouchPhaseBegan, point}});
        application->sendTouches({{7, UITouchPhaseEnded, point}});
    }
    // Walks the application's windows from last to first. The screen point is converted into each
    // window before its hitTest, and the first view found is returned.
    std::shared_ptr<UIView> viewHitOnScreenAt(CGPoint point) {
        const auto windows = application->windows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (auto hit = (*it)->hitTest((*it)->convertPointFromWindow(point, nullptr), nullptr)) return hit;
        return nullptr;
    }

    std::shared_ptr<UIWindow> screen;
    // The overlay is the process-wide BlockBackground singleton, shared by all alerts. Tests read
    // its hidden, alpha, key and panels state directly.
    std::shared_ptr<BlockBackground> overlay = BlockBackground::sharedInstance();
};

// Where a button should land within its row.
enum class Place { FullRow, LeftHalf, RightHalf, CentredAlone };

// Each row gives the titles, the expected place of each button and the row index of each button.
TEST_F(QDAlertViewTest, ButtonsShareARowOnlyWhenBothTitlesAreShort) {
    struct Row {
        const char* name;
        UIInterfaceOrientation orientation;
        std::vector<std::string> titles;
        std::vector<Place> places;
        std::vector<int> rows;
    };
    const std::array rows = {
        Row{"two short titles share a row", UIInterfaceOrientationPortrait, {kShort, kShort2},
            {Place::LeftHalf, Place::RightHalf}, {0, 0}},
        Row{"three short: a pair, then a full row", UIInterfaceOrientationPortrait, {kShort, kShort2, kShort},
            {Place::LeftHalf, Place::RightHalf, Place::FullRow}, {0, 0, 1}},
        Row{"four short: two pairs", UIInterfaceOrientationPortrait, {kShort, kShort2, kShort, kShort2},
            {Place::LeftHalf, Place::RightHalf, Place::LeftHalf, Place::RightHalf}, {0, 0, 1, 1}},
        Row{"short then long: full rows", UIInterfaceOrientationPortrait, {kShort, kLong},
            {Place::FullRow, Place::FullRow}, {0, 1}},
        Row{"long then short: full rows", UIInterfaceOrientationPortrait, {kLong, kShort},
            {Place::FullRow, Place::FullRow}, {0, 1}},
        Row{"long, then a short pair", UIInterfaceOrientationPortrait, {kLong, kShort, kShort2},
            {Place::FullRow, Place::LeftHalf, Place::RightHalf}, {0, 1, 1}},
        Row{"one short title: centred, at least 80 wide", UIInterfaceOrientationPortrait, {kShort},
            {Place::CentredAlone}, {0}},
        Row{"one long title: centred on its width", UIInterfaceOrientationPortrait, {kLong}, {Place::CentredAlone}, {0}},
        Row{"landscape pair", UIInterfaceOrientationLandscapeLeft, {kShort, kShort2},
            {Place::LeftHalf, Place::RightHalf}, {0, 0}},
        Row{"landscape: short then long", UIInterfaceOrientationLandscapeRight, {kShort, kLong},
            {Place::FullRow, Place::FullRow}, {0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        application->setStatusBarOrientation(row.orientation);
        auto alert = alertWithButtons(row.titles);
        alert->show();
        const CGFloat panelWidth = alert->view()->bounds().size.width;
        // Treats orientations at or above LandscapeRight as landscape, relying on both landscape
        // values comparing at or above it and both portrait values below it.
        EXPECT_EQ(panelWidth, row.orientation >= UIInterfaceOrientationLandscapeRight ? 450 : 300);
        // Worked example for a 300-wide portrait panel: a half is floor((300 - 30) / 2) = 135, so
        // the left button sits at x 10 and the right one at 135 + 20 = 155. For a 450-wide
        // landscape panel the half is 210 and the right button starts at 230.
        const CGFloat border = 10, half = std::floor((panelWidth - 3 * border) / 2);
        const CGFloat firstRowY = button(*alert, 0)->frame().origin.y;
        for (std::size_t i = 0; i < row.titles.size(); ++i) {
            SCOPED_TRACE(row.titles[i]);
            auto b = button(*alert, long(i));
            ASSERT_NE(b, nullptr);
            const CGRect frame = b->frame();
            EXPECT_EQ(frame.size.height, 44);
            // Rows are 44 high with one border between them, so row 1 starts 54 below row 0 and
            // row 2 starts 108 below it.
            EXPECT_EQ(frame.origin.y, firstRowY + row.rows[i] * (44 + border));
            EXPECT_EQ(b->titleForState(UIControlStateNormal), row.titles[i]);
            switch (row.places[i]) {
                case Place::FullRow:
                    EXPECT_EQ(frame, CGRectMake(border, frame.origin.y, panelWidth - 2 * border, 44));
                    break;
                case Place::LeftHalf:
                    EXPECT_EQ(frame, CGRectMake(border, frame.origin.y, half, 44));
                    break;
                case Place::RightHalf:
                    EXPECT_EQ(frame, CGRectMake(half + 2 * border, frame.origin.y, half, 44));
                    break;
                case Place::CentredAlone:
                    // A lone button is at least 80 plus both borders (100) wide and no wider than
                    // the panel less its borders. Its x is floored: a 100-wide button in a 300
                    // panel starts at 100.
                    EXPECT_GE(frame.size.width, 80 + 2 * border);
                    EXPECT_LE(frame.size.width, panelWidth - 2 * border);
                    EXPECT_EQ(frame.origin.x, std::floor((panelWidth - frame.size.width) / 2));
                    break;
            }
        }
        // The panel ends one border under the last row.
        const CGFloat lastRowBottom = CGRectGetMaxY(button(*alert, long(row.titles.size()) - 1)->frame());
        // The panel's height must lie within 1 point of the last row's bottom plus one border.
        EXPECT_NEAR(alert->height(), lastRowBottom + border, 1);
        // Dismissed with -1 so that no action runs before the next row shows a new alert on the
        // same overlay.
        alert->dismissWithClickedButtonIndex(-1, false);
    }
}

// Each row fixes the title, message and button count, and how many UILabels the panel holds. A
// nullopt text adds no label, while an empty string still does. Every row runs in both
// orientations.
TEST_F(QDAlertViewTest, PanelHeightIsAlwaysAnEvenWholeNumberAndLabelsFollowTheTexts) {
    struct Row {
        const char* name;
        std::optional<std::string> title;
        std::optional<std::string> message;
        int buttons;
        std::size_t labels;
    };
    const std::array rows = {
        Row{"title and message", "error", "error while setting favorite", 1, 2},
        Row{"no title", std::nullopt, "please rotate to portrait\nview to continue", 1, 1},
        Row{"no texts at all", std::nullopt, std::nullopt, 2, 0},
        Row{"empty texts still get labels", "", "", 1, 2},
        Row{"a long message wraps", "sorry",
            "the site could not be reached just now; try again in a little while, or check your connection", 3, 2},
        Row{"no buttons", "title", "message", 0, 2},
    };
    for (const auto orientation : {UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft}) {
        application->setStatusBarOrientation(orientation);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            auto alert = QDAlertView::alertWithTitle(row.title, row.message);
            // Odd indices get the long title, so any row with two or more buttons mixes short and
            // long titles.
            for (int i = 0; i < row.buttons; ++i) alert->addButtonWithTitle(i % 2 ? kLong : kShort, nullptr);
            // Labels are counted before show, so they must exist as soon as the alert is built.
            EXPECT_EQ(labels(*alert).size(), row.labels);
            alert->show();
            const float height = alert->height();
            // The height must be whole and even: 238 passes, while 237 and 237.5 fail.
            EXPECT_EQ(height, std::floor(height));
            EXPECT_EQ(long(height) % 2, 0);
            EXPECT_EQ(alert->view()->frame().size.height, height);
            // Centred in the overlay, on whole points.
            const CGRect overlayBounds = overlay->bounds();
            // The vertical centre is half the overlay height, floored (1024 gives 512 in
            // portrait). Horizontally, half a point of difference is allowed.
            EXPECT_EQ(alert->view()->center().y, std::floor(overlayBounds.size.height / 2));
            EXPECT_NEAR(alert->view()->center().x, overlayBounds.size.width / 2, 0.5);
            alert->dismissWithClickedButtonIndex(-1, false);
        }
    }
}

// Rows cover the first and last of three buttons and two out-of-range indices, -1 and 3, which
// must run no action. Every row runs both unanimated and animated.
TEST_F(QDAlertViewTest, DismissalRunsOnlyTheChosenButtonsActionOnce) {
    struct Row {
        const char* name;
        long index;
        std::vector<int> ran;
    };
    const std::array rows = {
        Row{"first button", 0, {0}},
        Row{"last button", 2, {2}},
        Row{"negative index", -1, {}},
        Row{"index past the end", 3, {}},
    };
    for (const bool animated : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (animated ? ", animated" : ""));
            std::vector<int> pressed;
            auto alert = alertWithButtons({kShort, kShort2, kLong}, &pressed);
            alert->show();
            auto panel = alert->view();
            alert->dismissWithClickedButtonIndex(row.index, animated);
            // The action runs at once, before the panel leaves.
            EXPECT_EQ(pressed, row.ran);
            // isShown is false at once, even while an animated fade-out is still running.
            EXPECT_FALSE(alert->isShown());
            // A second dismissal while the panel fades out runs nothing more.
            alert->dismissWithClickedButtonIndex(0, animated);
            settle();
            EXPECT_EQ(pressed, row.ran);
            // After settle the panel has no superview, the alert holds no view and the overlay is
            // hidden, whether or not the dismissal was animated.
            EXPECT_EQ(panel->superview(), nullptr);
            EXPECT_EQ(alert->view(), nullptr);
            EXPECT_TRUE(overlay->isHidden());
        }
    }
}

// The alert is built in an inner scope, so the test keeps only a weak_ptr. Because weak does not
// expire while the alert is shown, something other than the caller holds it. Its expiry after the
// tap and settle shows that hold is dropped on dismissal.
TEST_F(QDAlertViewTest, ATappedButtonRunsItsBlockAndTheAlertKeepsItselfAliveMeanwhile) {
    std::vector<int> pressed;
    std::weak_ptr<QDAlertView> weak;
    {
        auto alert = alertWithButtons({kShort, kShort2}, &pressed);
        alert->show();
        weak = alert;
    }
    settle();
    ASSERT_FALSE(weak.expired());
    auto second = button(*weak.lock(), 1);
    // The button's centre is taken into the overlay window's coordinates and then into screen
    // points, which is what tapScreenAt takes.
    const CGPoint centre = second->convertPointToView(
        CGPointMake(CGRectGetMidX(second->bounds()), CGRectGetMidY(second->bounds())), nullptr);
    tapScreenAt(overlay->convertPointToWindow(centre, nullptr));
    EXPECT_EQ(pressed, std::vector<int>{1});
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(overlay->isHidden());
    // Key status returns to the window that was key before the alert appeared.
    EXPECT_TRUE(screen->isKeyWindow());
}

// With two alerts shown, panels() lists them in order of showing, and only the last one accepts
// interaction.
TEST_F(QDAlertViewTest, AlertsStackAndOnlyTheFrontOneTakesTouches) {
    auto first = alertWithButtons({kShort});
    first->show();
    settle();
    EXPECT_TRUE(overlay->isKeyWindow());
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_EQ(overlay->alpha(), 1);

    auto second = alertWithButtons({kShort, kShort2});
    second->show();
    settle();
    EXPECT_EQ(overlay->panels(), (std::vector<std::shared_ptr<UIView>>{first->view(), second->view()}));
    EXPECT_FALSE(first->view()->isUserInteractionEnabled());
    EXPECT_TRUE(second->view()->isUserInteractionEnabled());
    // Where only the first panel lies (its lone button is narrower than the
    // second's row), the touch is the overlay's, not the first alert's.
    auto firstButton = button(*first, 0);
    const CGPoint onFirst = firstButton->convertPointToView(CGPointMake(2, 2), nullptr);
    auto hit = viewHitOnScreenAt(overlay->convertPointToWindow(onFirst, nullptr));
    EXPECT_NE(hit, firstButton);

    // The second leaves: the first takes touches again under the same dimming.
    second->dismissWithClickedButtonIndex(0, true);
    // The overlay stays at alpha 1 during the second alert's animated dismissal, because the first
    // alert remains.
    EXPECT_EQ(overlay->alpha(), 1);
    settle();
    EXPECT_TRUE(first->view()->isUserInteractionEnabled());
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_EQ(overlay->alpha(), 1);
    EXPECT_TRUE(overlay->isKeyWindow());

    // The last leaves: the dimming fades with it and the former key window is key again.
    first->dismissWithClickedButtonIndex(0, true);
    // With no alert left, the animated dismissal sets the overlay's alpha to 0 at once, before
    // settle hides it.
    EXPECT_EQ(overlay->alpha(), 0);
    settle();
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_TRUE(screen->isKeyWindow());
}

// Whatever the order of shows and dismissals around the fades, the overlay
// ends either holding live alerts that take touches, or hidden and out of
// the way of the screen under it.
TEST_F(QDAlertViewTest, NoDismissalDuringAFadeLeavesADeadOverlay) {
    // A Frames step advances the clock by 1/60 s per frame and runs the main run loop once after
    // each frame, so later steps land partway through a fade.
    struct Step {
        enum Kind { ShowA, ShowB, DismissA, DismissB, DismissAAtOnce, DismissBAtOnce, Frames } kind;
        int frames = 0;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        // True when b must be the one alert still shown once all steps and settle are done.
        bool bShownAtEnd;
    };
    using S = Step;
    // For example, in "a second shown during the first's fade-out", A is dismissed after 30 frames
    // and B is shown 6 frames into A's fade. At the end only B may remain, with the overlay at
    // alpha 1 and key.
    const std::array rows = {
        Row{"dismissed during its fade-in", {{S::ShowA}, {S::Frames, 6}, {S::DismissA}}, false},
        Row{"dismissed at once during its fade-in", {{S::ShowA}, {S::Frames, 6}, {S::DismissAAtOnce}}, false},
        Row{"a second shown during the first's fade-out",
            {{S::ShowA}, {S::Frames, 30}, {S::DismissA}, {S::Frames, 6}, {S::ShowB}}, true},
        Row{"a second shown in the same frame as the first leaves",
            {{S::ShowA}, {S::Frames, 30}, {S::DismissA}, {S::ShowB}}, true},
        Row{"the second dismissed while the first still fades out",
            {{S::ShowA}, {S::Frames, 30}, {S::DismissA}, {S::Frames, 3}, {S::ShowB}, {S::Frames, 3}, {S::DismissB}},
            false},
        Row{"the second dismissed at once while the first fades out",
            {{S::ShowA}, {S::Frames, 30}, {S::DismissA}, {S::ShowB}, {S::DismissBAtOnce}}, false},
        Row{"both dismissed in one frame", {{S::ShowA}, {S::ShowB}, {S::Frames, 30}, {S::DismissB}, {S::DismissA}},
            false},
        Row{"the back one dismissed first", {{S::ShowA}, {S::ShowB}, {S::Frames, 30}, {S::DismissA}}, true},
        Row{"the back one leaves at once during the front one's fade-in",
            {{S::ShowA}, {S::Frames, 30}, {S::ShowB}, {S::Frames, 3}, {S::DismissAAtOnce}}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int tapsOnScreen = 0;
        // A full-screen button on the key window counts every tap that gets past the overlay.
        auto catcher = std::make_shared<UIButton>(screen->bounds());
        catcher->addTarget(UITargetAction(nullptr, "tapped", [&](const std::shared_ptr<NSObject>&, UIEvent*) {
                               ++tapsOnScreen;
                           }),
                           UIControlEventTouchUpInside);
        screen->addSubview(catcher);
        // A has one button and B has two, so their panels differ and the panels() list shows which
        // one is left.
        std::shared_ptr<QDAlertView> a = alertWithButtons({kShort}), b = alertWithButtons({kShort, kShort2});
        for (const auto& step : row.steps) {
            switch (step.kind) {
                case S::ShowA: a->show(); break;
                case S::ShowB: b->show(); break;
                case S::DismissA: a->dismissWithClickedButtonIndex(0, true); break;
                case S::DismissB: b->dismissWithClickedButtonIndex(0, true); break;
                case S::DismissAAtOnce: a->dismissWithClickedButtonIndex(0, false); break;
                case S::DismissBAtOnce: b->dismissWithClickedButtonIndex(0, false); break;
                case S::Frames:
                    for (int i = 0; i < step.frames; ++i) {
                        clock.advance(1.0 / 60);
                        NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
                    }
                    break;
            }
        }
        settle();
        // A corner of the screen that no panel covers.
        const CGPoint corner = CGPointMake(20, 1000);
        if (row.bShownAtEnd) {
            EXPECT_TRUE(b->isShown());
            EXPECT_FALSE(overlay->isHidden());
            EXPECT_EQ(overlay->alpha(), 1);
            EXPECT_TRUE(overlay->isUserInteractionEnabled());
            EXPECT_EQ(overlay->panels(), std::vector<std::shared_ptr<UIView>>{b->view()});
            EXPECT_TRUE(b->view()->isUserInteractionEnabled());
            EXPECT_TRUE(overlay->isKeyWindow());
            // The dimming catches taps beside the panel; nothing reaches the screen.
            tapScreenAt(corner);
            EXPECT_EQ(tapsOnScreen, 0);
            b->dismissWithClickedButtonIndex(0, true);
            settle();
        }
        // These checks hold for every row. The single tap reaching the catcher proves that the
        // hidden overlay no longer stands in front of the screen.
        EXPECT_TRUE(overlay->isHidden());
        EXPECT_TRUE(overlay->panels().empty());
        EXPECT_TRUE(screen->isKeyWindow());
        EXPECT_TRUE(QDAlertView::shownAlerts().empty());
        tapScreenAt(corner);
        EXPECT_EQ(tapsOnScreen, 1);
        catcher->removeFromSuperview();
    }
}

// 0.1 s into the fade-in, the overlay must already take a tap at (20, 1000), a point no panel
// covers, so the catcher never counts it.
TEST_F(QDAlertViewTest, TheOverlayTakesTouchesWhileItFadesIn) {
    int tapsOnScreen = 0;
    auto catcher = std::make_shared<UIButton>(screen->bounds());
    catcher->addTarget(
        UITargetAction(nullptr, "tapped", [&](const std::shared_ptr<NSObject>&, UIEvent*) { ++tapsOnScreen; }),
        UIControlEventTouchUpInside);
    screen->addSubview(catcher);
    alertWithButtons({kShort})->show();
    clock.advance(0.1);
    NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
    tapScreenAt(CGPointMake(20, 1000));
    EXPECT_EQ(tapsOnScreen, 0);
}

TEST_F(QDAlertViewTest, AnAlertFollowsRotationsAndOneShownDuringARotationEndsInPlace) {
    // In landscape the overlay's bounds are 1024×768 and the panel is 450 wide; in portrait they
    // are 768×1024 and 300. Either way, the panel's centre converted to screen points is (384,
    // 512), the middle of the 768×1024 portrait screen.
    auto expectPlacedFor = [&](const QDAlertView& alert, UIInterfaceOrientation orientation) {
        const bool landscape = orientation >= UIInterfaceOrientationLandscapeRight;
        const CGSize interface = landscape ? CGSizeMake(1024, 768) : CGSizeMake(768, 1024);
        EXPECT_EQ(overlay->bounds().size, interface);
        EXPECT_EQ(alert.view()->frame().size.width, landscape ? 450 : 300);
        EXPECT_EQ(alert.view()->center(), CGPointMake(interface.width / 2, interface.height / 2));
        // The overlay's interface-up points to the screen's: the panel's centre is the screen's.
        const CGPoint onScreen = overlay->convertPointToWindow(alert.view()->center(), nullptr);
        EXPECT_NEAR(onScreen.x, 384, 0.5);
        EXPECT_NEAR(onScreen.y, 512, 0.5);
        // The buttons were laid out again for the new width.
        auto lone = button(alert, 0);
        // The lone button's x is checked against the current panel width, 300 or 450, so a layout
        // kept from the old orientation would not match.
        EXPECT_EQ(lone->frame().origin.x, std::floor((alert.view()->bounds().size.width - lone->frame().size.width) / 2));
    };

    auto alert = alertWithButtons({kShort});
    alert->show();
    settle();
    expectPlacedFor(*alert, UIInterfaceOrientationPortrait);
    for (const auto orientation : {UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationPortraitUpsideDown,
                                   UIInterfaceOrientationLandscapeRight, UIInterfaceOrientationPortrait}) {
        SCOPED_TRACE(orientation);
        application->setStatusBarOrientation(orientation);
        settle();
        expectPlacedFor(*alert, orientation);
        // Rotating must not add panels: exactly one stays on the overlay after each turn.
        EXPECT_EQ(overlay->panels().size(), 1u);
    }
    alert->dismissWithClickedButtonIndex(0, false);

    // Shown by a screen that hears of the rotation before it happens, or as it ends.
    for (const char* moment :
         {UIApplicationWillChangeStatusBarOrientationNotification, UIApplicationDidChangeStatusBarOrientationNotification}) {
        SCOPED_TRACE(moment);
        std::shared_ptr<QDAlertView> shown;
        // The observer shows an alert when the chosen notification fires, first before the
        // rotation (Will) and then after it (Did). Either way the alert must end placed for
        // LandscapeLeft.
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            moment, nullptr, nullptr, [&](const NSNotification&) {
                // This guard stops any later post in the same pass from showing a second alert.
                if (shown) return;
                shown = alertWithButtons({kShort});
                shown->show();
            });
        application->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
        settle();
        ASSERT_NE(shown, nullptr);
        expectPlacedFor(*shown, UIInterfaceOrientationLandscapeLeft);
        shown->dismissWithClickedButtonIndex(0, false);
        // Returns to portrait before the next pass, so each pass rotates from portrait to
        // LandscapeLeft.
        application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    }
}

// showInfoAlertWithTitle and showErrorAlert both show their alert at once, hence two entries in
// shownAlerts. A null error puts "(null)" into the message.
TEST_F(QDAlertViewTest, ConvenienceAlertsAndButtonColourWords) {
    auto info = QDAlertView::showInfoAlertWithTitle("note", "saved");
    ASSERT_EQ(info->numberOfButtons(), 1);
    EXPECT_EQ(info->buttonTitleAtIndex(0), "Dismiss");
    EXPECT_TRUE(info->isShown());

    auto failure = QDAlertView::showErrorAlert(nullptr);
    EXPECT_EQ(failure->title(), "Operation Failed");
    EXPECT_EQ(failure->message(), "The operation did not complete successfully: (null)");
    EXPECT_EQ(QDAlertView::shownAlerts().size(), 2u);

    auto alert = QDAlertView::alertWithTitle("t", "m");
    alert->addButtonWithTitle("a", nullptr);
    alert->setCancelButtonWithTitle("b", nullptr);
    alert->setDestructiveButtonWithTitle("c", nullptr);
    alert->addButtonWithImageIdentifier("d", "green", nullptr);
    alert->addButtonWithTitle("e", "blue", nullptr);
    // The expected colour word depends on how each button was added: plain gray, cancel black,
    // destructive red, and the image identifier or explicit colour word as given. The cancel and
    // destructive buttons keep their order of addition.
    const std::array colours = {"gray", "black", "red", "green", "blue"};
    for (long i = 0; i < 5; ++i) EXPECT_EQ(alert->buttonColorAtIndex(i), colours[std::size_t(i)]);
    // The cancel button stays where it was added.
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "b");
}

// Two alerts are shown so the picture includes a stacked panel. The dim colour is expected at
// (5,5), outside any panel, and not at 4 points in and 20 down inside the front panel.
TEST_F(QDAlertViewTest, RendersOverTheDimmedScreen) {
    auto alert = QDAlertView::alertWithTitle("error", "error while setting favorite");
    alert->setCancelButtonWithTitle("ok", nullptr);
    alert->show();
    auto second = QDAlertView::alertWithTitle("delete this saved search?", "it cannot be brought back");
    second->addButtonWithTitle("cancel", nullptr);
    second->setDestructiveButtonWithTitle("delete", nullptr);
    second->show();
    settle();
    auto image = screenshotOf(*overlay, "alert-portrait");
    // Dimmed beside the panel, the panel's own background inside it.
    EXPECT_TRUE(pixelNear(*image, 5, 5, 0x66666680, 12));
    const CGRect panel = second->view()->frame();
    EXPECT_FALSE(pixelNear(*image, int(panel.origin.x + 4), int(panel.origin.y + 20), 0x66666680, 12));
    // The landscape picture is written only as a file; nothing is asserted on it.
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    settle();
    screenshotOf(*overlay, "alert-landscape");
}

// A server's text can be of any size; an alert takes what a person reads.
TEST_F(QDAlertViewTest, TextsOfAnyLengthAreCutToAReadableLengthBeforeLayout) {
    // The bound is 1000 characters and 20 lines, and a cut text ends in U+2026 right after what is
    // kept.
    struct Row {
        const char* name;
        std::string text;
        std::string shown;
    };
    // 200 copies of a 10-byte word make 2000 characters, twice the bound.
    const std::string words = repeated("abcdefghi ", 200);
    // Multi-byte characters count as one each: 5000 copies of é keep 1000. An e with a combining
    // accent counts as two but is never split, so x plus 499 pairs is 999 characters and the 500th
    // pair is dropped whole. "xx" plus 98 words is 982 characters; the 99th word ends at 991, and
    // the next would pass 1000, so the text stops there without its blank.
    const std::array rows = {
        Row{"a short text is untouched", "please rotate to portrait\nview to continue",
            "please rotate to portrait\nview to continue"},
        Row{"a text at the bound is untouched", std::string(1000, 'a'), std::string(1000, 'a')},
        Row{"a huge single line", std::string(8 << 20, 'a'), std::string(1000, 'a') + "\u2026"},
        Row{"100,000 short lines keep twenty", repeated("line\n", 100000), repeated("line\n", 19) + "line\u2026"},
        Row{"lines ended by CR LF count once", repeated("l\r\n", 30), repeated("l\r\n", 19) + "l\u2026"},
        Row{"two-byte characters are never split", repeated("\u00e9", 5000), repeated("\u00e9", 1000) + "\u2026"},
        Row{"four-byte characters are never split", repeated("\U0001F600", 5000),
            repeated("\U0001F600", 1000) + "\u2026"},
        Row{"a letter keeps its accent", "x" + repeated("e\u0301", 1000), "x" + repeated("e\u0301", 499) + "\u2026"},
        Row{"the last word stays whole", "xx" + words, "xx" + repeated("abcdefghi ", 98) + "abcdefghi\u2026"},
        Row{"blanks past the bound are dropped", "hello" + std::string(5000, ' '), "hello"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto alert = QDAlertView::alertWithTitle(std::nullopt, row.text);
        EXPECT_EQ(alert->message(), row.shown);
        alert->setCancelButtonWithTitle("ok", nullptr);
        alert->show();
        alert->dismissWithClickedButtonIndex(0, false);
    }
    // The title is text like any other.
    auto titled = QDAlertView::alertWithTitle(std::string(1 << 20, 't'), std::nullopt);
    // A title of 1 << 20 characters is cut to the same 1000 characters plus the ellipsis.
    EXPECT_EQ(titled->title(), std::string(1000, 't') + "\u2026");
}

// Forty lines are cut to twenty and then fit without scrolling. The thousand characters of wide
// letters are still taller than the screen, so they must scroll inside a UIScrollView whose single
// UILabel is as tall as its content.
TEST_F(QDAlertViewTest, TheButtonsStayOnTheScreenHoweverTallTheMessage) {
    struct Row {
        const char* name;
        std::optional<std::string> title;
        std::string message;
        bool scrolls;  // taller than a screen even once cut
    };
    const std::array rows = {
        Row{"forty short lines", std::nullopt, numberedLines(40), false},
        Row{"forty lines under a title", "notice", numberedLines(40), false},
        Row{"a thousand wide letters", "notice", repeated("WWWWWWW ", 125), true},
    };
    auto expectButtonOnScreen = [&](QDAlertView& alert) {
        auto ok = button(alert, 0);
        ASSERT_NE(ok, nullptr);
        const CGRect screenBounds = overlay->bounds();
        // The button's rectangle is converted into overlay coordinates so it can be compared with
        // the overlay's bounds, the interface's size.
        const CGRect buttonFrame = ok->convertRectToView(ok->bounds(), overlay.get());
        EXPECT_TRUE(CGRectContainsRect(screenBounds, buttonFrame));
        EXPECT_TRUE(CGRectContainsRect(screenBounds, alert.view()->frame()));
    };
    for (const auto orientation : {UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (orientation == UIInterfaceOrientationPortrait ? ", portrait" : ", landscape"));
            application->setStatusBarOrientation(orientation);
            bool closed = false;
            auto alert = QDAlertView::alertWithTitle(row.title, row.message);
            // The cancel action sets `closed`, so the final tap proves the button is reachable
            // after the rotation.
            alert->setCancelButtonWithTitle("ok", [&closed] { closed = true; });
            alert->show();
            settle();
            expectButtonOnScreen(*alert);
            // What did not fit scrolls, and all of it can be reached.
            std::shared_ptr<UIScrollView> scroller;
            // The last UIScrollView among the panel's direct subviews is kept. If there is none,
            // scroller stays null, which only rows marked scrolls reject.
            for (const auto& subview : alert->view()->subviews())
                if (auto found = std::dynamic_pointer_cast<UIScrollView>(subview)) scroller = found;
            if (row.scrolls) {
                ASSERT_NE(scroller, nullptr);
                EXPECT_GT(scroller->contentSize().height, scroller->bounds().size.height);
                ASSERT_EQ(scroller->subviews().size(), 1u);
                auto message = std::dynamic_pointer_cast<UILabel>(scroller->subviews().front());
                ASSERT_NE(message, nullptr);
                EXPECT_EQ(message->frame().size.height, scroller->contentSize().height);
            }
            // Turned while shown, it fits the other way too.
            const auto other = orientation == UIInterfaceOrientationPortrait ? UIInterfaceOrientationLandscapeRight
                                                                              : UIInterfaceOrientationPortrait;
            application->setStatusBarOrientation(other);
            settle();
            expectButtonOnScreen(*alert);
            // A finger reaches the button.
            auto ok = button(*alert, 0);
            const CGRect bounds = ok->bounds();
            const CGPoint centre = ok->convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr);
            tapScreenAt(overlay->convertPointToWindow(centre, nullptr));
            EXPECT_TRUE(closed);
            settle();
        }
    }
}

}  // namespace
