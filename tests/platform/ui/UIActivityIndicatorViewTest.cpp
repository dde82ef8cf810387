/*
 * Checks two small indicator views: the spinner's width for each style and how its hidden state
 * follows animation, and the progress bar's clamping and its clock-driven animated fill.
 */
#include "platform/ui/UIActivityIndicatorView.h"

#include <gtest/gtest.h>

#include "platform/ui/UIProgressView.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

class UIActivityIndicatorViewTest : public UITestFixture {};
class UIProgressViewTest : public UITestFixture {};

}  // namespace

TEST_F(UIActivityIndicatorViewTest, ShowsOnlyWhileAnimatingUnlessToldOtherwise) {
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    EXPECT_EQ(spinner->bounds().size.width, 20);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    // With hidesWhenStopped turned off, the stopped spinner shows again without being restarted.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(UIActivityIndicatorView(UIActivityIndicatorViewStyleWhiteLarge).bounds().size.width, 37);
}

TEST_F(UIProgressViewTest, ProgressIsClampedAndAnimatesOnTheClock) {
    auto bar = std::make_shared<UIProgressView>(CGRectMake(0, 0, 200, 9));
    bar->setProgress(1.7f);
    EXPECT_EQ(bar->progress(), 1.0f);
    bar->setProgress(-1);
    EXPECT_EQ(bar->progress(), 0.0f);
    // progress() jumps to 0.8 at once. displayedProgress starts from the 0 last shown and is near
    // 0.4, half the way, after 0.125 s of the fixture's clock.
    bar->setProgress(0.8f, true);
    EXPECT_EQ(bar->progress(), 0.8f);
    EXPECT_EQ(bar->displayedProgress(), 0.0f);
    clock.advance(0.125);
    EXPECT_NEAR(bar->displayedProgress(), 0.4f, 0.01);
    clock.advance(1);
    EXPECT_EQ(bar->displayedProgress(), 0.8f);
}
