/*
 * Tests scroll view dragging, paging, deceleration, bouncing, animated scrolling and scroll-to-top
 * through HeadlessDriver, which synthesises drags and taps at a given speed in points per second
 * and runs the clock. Each fixture scroll view fills the 768 by 1024 window and holds content
 * three pages wide, so offsets of 0, 768 and 1536 are its pages. Recorder logs delegate callbacks
 * with consecutive didScroll calls folded into one entry, so tests compare exact call sequences,
 * while still keeping every offset reported. A closing test checks pan gesture translation and
 * velocity with the same driver.
 */
#include "platform/ui/UIScrollView.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/host/HeadlessDriver.h"
#include "platform/ui/UIPanGestureRecognizer.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// Writes down the delegate calls, runs of did-scroll folded into one entry.
class Recorder : public UIScrollViewDelegate {
public:
    // Every offset is kept even when the call itself is folded, so tests can inspect the path the
    // scroll view took.
    void scrollViewDidScroll(UIScrollView& s) override {
        offsets.push_back(s.contentOffset());
        if (calls.empty() || calls.back() != "didScroll") calls.push_back("didScroll");
    }
    void scrollViewWillBeginDragging(UIScrollView& s) override {
        calls.push_back("willBeginDragging");
        // The scroll view must already report dragging when it announces that dragging begins.
        draggingSeen = s.isDragging();
    }
    void scrollViewWillEndDragging(UIScrollView&, CGPoint velocity, CGPoint* target) override {
        calls.push_back("willEndDragging");
        releaseVelocity = velocity;
        // The target is copied before any override, so proposedTarget shows what the scroll view
        // itself chose.
        proposedTarget = *target;
        if (overrideTarget) *target = *overrideTarget;
    }
    void scrollViewDidEndDragging(UIScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(UIScrollView& s) override {
        calls.push_back("willBeginDecelerating");
        deceleratingSeen = s.isDecelerating();
    }
    void scrollViewDidEndDecelerating(UIScrollView& s) override {
        calls.push_back("didEndDecelerating");
        // Stays true only if decelerating was reported at the start and cleared by the end.
        deceleratingSeen = deceleratingSeen && !s.isDecelerating();
    }
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override { calls.push_back("didEndScrollingAnimation"); }

    std::vector<std::string> calls;
    std::vector<CGPoint> offsets;
    CGPoint releaseVelocity;
    CGPoint proposedTarget;
    std::optional<CGPoint> overrideTarget;
    bool draggingSeen = false;
    bool deceleratingSeen = false;
};

class UIScrollViewTest : public UITestFixture {
protected:
    void SetUp() override {
        window = makeKeyWindow();
        scrollView = std::make_shared<UIScrollView>(CGRectMake(0, 0, 768, 1024));
        scrollView->setContentSize(CGSizeMake(768 * 3, 1024));
        scrollView->setDelegate(recorder);
        window->addSubview(scrollView);
    }
    // Hides the test's window before the fixture's own teardown runs.
    void TearDown() override {
        window->setHidden(true);
        UITestFixture::TearDown();
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIScrollView> scrollView;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    HeadlessDriver driver;
};

// The drag covers 300 points, less than half of a 768-point page, but the flick speed carries it
// to the next page at 768.
TEST_F(UIScrollViewTest, PagingDragEndsOnAPageBoundaryWithTheDelegateCallsInOrder) {
    scrollView->setPagingEnabled(true);
    driver.drag(CGPointMake(600, 500), CGPointMake(300, 500), 1000);

    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(768, 0));
    const std::vector<std::string> expected{"willBeginDragging",   "didScroll", "willEndDragging",
                                            "didEndDragging(decelerate)", "willBeginDecelerating", "didScroll",
                                            "didEndDecelerating"};
    EXPECT_EQ(recorder->calls, expected);
    EXPECT_TRUE(recorder->draggingSeen);
    EXPECT_TRUE(recorder->deceleratingSeen);
    EXPECT_FALSE(scrollView->isDragging());
    EXPECT_FALSE(scrollView->isDecelerating());
    EXPECT_FALSE(scrollView->isTracking());
    // The finger moved left at about 1000 points a second: the content moves right at about 1 point a millisecond.
    EXPECT_NEAR(recorder->releaseVelocity.x, 1.0, 0.1);
    EXPECT_EQ(recorder->proposedTarget, CGPointMake(768, 0));
    // Deceleration went there step by step, never past the page.
    for (const auto& offset : recorder->offsets) EXPECT_LE(offset.x, 768);
    // More than ten reported offsets show that deceleration moved in many steps rather than
    // jumping.
    EXPECT_GT(recorder->offsets.size(), 10u);
}

// A fast flick turns one page in its direction, clamped at 0 and at the last page of 1536. A slow
// drag settles on the nearest page: 500 points passes the half-page mark of 384 and goes on to
// 768, while 200 points falls back to 0.
TEST_F(UIScrollViewTest, PagingChoosesThePageByVelocityOrElseTheNearestOne) {
    struct Case {
        const char* name;
        double startOffset;
        double fromX, toX, velocity;
        double expectedOffset;
    };
    const std::array<Case, 6> cases{{
        {"flick forward turns the page", 0, 600, 300, 1000, 768},
        {"flick back from the middle page", 768, 300, 600, 1000, 0},
        {"flick back on the first page stays", 0, 300, 600, 1000, 0},
        {"flick past the last page stays on it", 1536, 600, 300, 1000, 1536},
        {"slow drag past half a page goes on", 0, 700, 200, 100, 768},
        {"slow short drag comes back", 0, 600, 400, 100, 0},
    }};
    scrollView->setPagingEnabled(true);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // An unanimated jump resets the starting page for each row.
        scrollView->setContentOffset(CGPointMake(row.startOffset, 0));
        driver.drag(CGPointMake(row.fromX, 500), CGPointMake(row.toX, 500), row.velocity);
        EXPECT_EQ(scrollView->contentOffset(), CGPointMake(row.expectedOffset, 0));
    }
}

// The delegate rewrites the target in willEndDragging to two pages on, and the scroll view goes
// there instead of the 768 it proposed.
TEST_F(UIScrollViewTest, TheDelegateMayMoveTheTargetOfADrag) {
    scrollView->setPagingEnabled(true);
    recorder->overrideTarget = CGPointMake(1536, 0);
    driver.drag(CGPointMake(600, 500), CGPointMake(300, 500), 1000);
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(1536, 0));
}

// With ten pages, the largest offset is 768 × 9 = 6912.
TEST_F(UIScrollViewTest, ReleasedContentDeceleratesAndStopsInsideTheContent) {
    scrollView->setContentSize(CGSizeMake(768 * 10, 1024));
    driver.drag(CGPointMake(600, 500), CGPointMake(400, 500), 2000);
    // It moved on well past where the finger left it, and stayed inside.
    EXPECT_GT(scrollView->contentOffset().x, 600);
    EXPECT_LE(scrollView->contentOffset().x, 768 * 9);
    EXPECT_EQ(recorder->calls.back(), "didEndDecelerating");

    // Flung hard at the end, it stops exactly on the edge.
    scrollView->setContentOffset(CGPointMake(768 * 9 - 100, 0));
    driver.drag(CGPointMake(600, 500), CGPointMake(300, 500), 4000);
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(768 * 9, 0));
}

// At offset zero, a rightward drag pulls past the left edge. With bouncing on, the offsets go
// negative but stay short of the full 200-point finger movement. Without it, they never go below
// zero, and in both cases the view settles back at zero.
TEST_F(UIScrollViewTest, DragsPastTheEdgeRubberBandOnlyWhenBouncing) {
    struct Case {
        const char* name;
        bool bounces;
        bool expectNegative;
    };
    for (const auto& row : std::array<Case, 2>{{{"bounces", true, true}, {"no bounce", false, false}}}) {
        SCOPED_TRACE(row.name);
        recorder->offsets.clear();
        scrollView->setContentOffset(CGPointZero);
        recorder->offsets.clear();
        scrollView->setBounces(row.bounces);
        driver.drag(CGPointMake(100, 500), CGPointMake(300, 500), 500);
        double least = 0;
        for (const auto& offset : recorder->offsets) least = std::min(least, offset.x);
        EXPECT_EQ(least < 0, row.expectNegative);
        if (row.bounces) {
            EXPECT_GT(least, -200);  // resisted: less than the finger moved
        }
        EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
    }
}

// An animated scroll reports one folded run of didScroll and then didEndScrollingAnimation. An
// unanimated jump mid-animation cancels it, so no end callback follows. An animated scroll to the
// current offset reports the end without any didScroll.
TEST_F(UIScrollViewTest, AnimatedScrollEndsWithItsCallbackUnlessInterrupted) {
    scrollView->setContentOffset(CGPointMake(768, 0), true);
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);  // moves on the clock, not at once
    EXPECT_TRUE(driver.runUntilIdle());
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(768, 0));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"didScroll", "didEndScrollingAnimation"}));

    recorder->calls.clear();
    scrollView->setContentOffset(CGPointMake(0, 0), true);
    driver.advanceClock(0.1);
    scrollView->setContentOffset(CGPointMake(100, 0));  // a jump cancels the animation
    EXPECT_TRUE(driver.runUntilIdle());
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(100, 0));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"didScroll"}));

    // Asked to go where it already is, it still reports the end.
    recorder->calls.clear();
    scrollView->setContentOffset(CGPointMake(100, 0), true);
    EXPECT_TRUE(driver.runUntilIdle());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"didEndScrollingAnimation"}));
}

// With scrolling disabled, a drag neither moves the content nor reaches the delegate at all.
TEST_F(UIScrollViewTest, ScrollingDisabledIgnoresDrags) {
    scrollView->setScrollEnabled(false);
    driver.drag(CGPointMake(600, 500), CGPointMake(300, 500), 1000);
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
    EXPECT_TRUE(recorder->calls.empty());
}

// The rect spanning 1000 to 1100 lies right of the visible 0 to 768, so the view scrolls just
// enough to align its right edge: 1100 − 768 = 332. The rect at 10 aligns its left edge. A rect at
// 5000 lies beyond the content, so the offset clamps to the last page at 1536.
TEST_F(UIScrollViewTest, ScrollRectToVisibleMovesTheLeastAndStaysInTheContent) {
    scrollView->scrollRectToVisible(CGRectMake(1000, 0, 100, 100), false);
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(1100 - 768, 0));
    scrollView->scrollRectToVisible(CGRectMake(10, 0, 100, 100), false);
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(10, 0));
    scrollView->scrollRectToVisible(CGRectMake(5000, 0, 100, 100), false);
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(768 * 2, 0));
}

// scrollToTopInWindow reports whether it scrolled. Once a second scroll view is added, the window
// holds two candidates and nothing scrolls. Turning scrollsToTop off on the new one leaves a
// single candidate again.
TEST_F(UIScrollViewTest, StatusBarTapScrollsTheOnlyEligibleScrollViewToTop) {
    scrollView->setContentSize(CGSizeMake(768, 5000));
    scrollView->setContentOffset(CGPointMake(0, 2000));
    EXPECT_TRUE(UIScrollView::scrollToTopInWindow(window));
    EXPECT_TRUE(driver.runUntilIdle());
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);

    // A second candidate makes the tap ambiguous: nothing moves.
    auto other = std::make_shared<UIScrollView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(other);
    scrollView->setContentOffset(CGPointMake(0, 2000));
    EXPECT_FALSE(UIScrollView::scrollToTopInWindow(window));
    other->setScrollsToTop(false);
    EXPECT_TRUE(UIScrollView::scrollToTopInWindow(window));
}

// A tap reaches the content below as an ended touch. A drag is taken over by the scroll view, so
// the content gets a cancel instead of a second end.
TEST_F(UIScrollViewTest, ATapOnTheContentPassesThroughToTheViewBelow) {
    class Counter : public UIView {
    public:
        using UIView::UIView;
        void touchesEnded(const UITouchSet&, UIEvent*) override { ++ended; }
        void touchesCancelled(const UITouchSet&, UIEvent*) override { ++cancelled; }
        int ended = 0;
        int cancelled = 0;
    };
    auto content = std::make_shared<Counter>(CGRectMake(0, 0, 768, 1024));
    scrollView->addSubview(content);
    driver.tap(CGPointMake(300, 300));
    EXPECT_EQ(content->ended, 1);
    // A drag belongs to the scroll view: the content hears it was cancelled.
    driver.drag(CGPointMake(600, 500), CGPointMake(300, 500), 1000);
    EXPECT_EQ(content->ended, 1);
    EXPECT_EQ(content->cancelled, 1);
}

// Builds its own window rather than using the fixture. The action lambda captures pan by
// reference, and pan is assigned before any touch arrives, so the lambda reads the recogniser's
// state and translation on every call. The drag moves 300 points straight down at 600 points a
// second, so the final velocity is about 600 vertically and 0 horizontally.
TEST(UIPanGestureRecognizer, TranslationStartsAfterTheHysteresisAndVelocityFollowsTheLastMoves) {
    VirtualClock clock;
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1024));
    window->addSubview(view);
    std::vector<UIGestureRecognizerState> states;
    CGPoint lastTranslation;
    CGPoint endVelocity;
    std::shared_ptr<UIPanGestureRecognizer> pan;
    pan = std::make_shared<UIPanGestureRecognizer>(nullptr, "panned", [&](const std::shared_ptr<NSObject>&, UIEvent*) {
        states.push_back(pan->state());
        lastTranslation = pan->translationInView(view.get());
        if (pan->state() == UIGestureRecognizerStateEnded) endVelocity = pan->velocityInView(view.get());
    });
    view->addGestureRecognizer(pan);
    HeadlessDriver driver;
    driver.drag(CGPointMake(100, 100), CGPointMake(100, 400), 600);
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), UIGestureRecognizerStateBegan);
    EXPECT_EQ(states.back(), UIGestureRecognizerStateEnded);
    // Counted from where the gesture began (10 points in), not where the finger landed.
    EXPECT_NEAR(lastTranslation.y, 290, 10);
    EXPECT_NEAR(endVelocity.y, 600, 60);
    EXPECT_NEAR(endVelocity.x, 0, 1);

    // A tap never begins a pan.
    states.clear();
    driver.tap(CGPointMake(200, 200));
    EXPECT_TRUE(states.empty());
    window->setHidden(true);
}

}  // namespace
