/*
 * Tests the view and layer animation model against the fixture's controllable clock. A setter
 * inside an animation block changes the model value at once, while the layer's presentation value
 * moves along the timing curve, and completions fire only once the clock passes their end. Helpers
 * read the presented opacity and position from the layer. Each test advances the clock in steps,
 * checks interpolated values, then waits with advanceUntil to see the completion order. Cases
 * cover interruption, delays, nesting, disabled actions, transaction completion, 3D transforms,
 * transitions, the begin/commit form and hit-testing during animation.
 */
#include "platform/ui/UIView.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "platform/graphics/CATransaction.h"
#include "platform/graphics/UIColor.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// std::get throws std::bad_variant_access if the presented value holds another type, which makes
// the test fail loudly.
double presentedAlpha(const UIView& view) { return std::get<double>(*view.layer()->presentationValueForKey("opacity")); }
CGPoint presentedCentre(const UIView& view) { return std::get<CGPoint>(*view.layer()->presentationValueForKey("position")); }

class UIViewAnimationTest : public UITestFixture {
protected:
    // A 100-point square at the origin, so its centre starts at (50, 50).
    std::shared_ptr<UIView> view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    std::vector<std::string> events;
};

}  // namespace

TEST_F(UIViewAnimationTest, ModelChangesAtOncePresentationFollowsTheClockAndCompletionsComeInOrder) {
    auto other = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear, [&] { view->setAlpha(0); },
                                [&](bool finished) { events.push_back(std::string("alpha ") + (finished ? "finished" : "cut")); });
    UIView::animateWithDuration(0.5, 0, UIViewAnimationOptionCurveLinear,
                                [&] { other->setFrame(CGRectMake(100, 0, 10, 10)); },
                                [&](bool finished) { events.push_back(std::string("frame ") + (finished ? "finished" : "cut")); });
    EXPECT_EQ(view->alpha(), 0);  // the model at once
    EXPECT_EQ(other->frame(), CGRectMake(100, 0, 10, 10));
    EXPECT_DOUBLE_EQ(presentedAlpha(*view), 1);
    clock.advance(0.25);
    // Linear curve, a quarter of the way through 1 s: 1 + (0 - 1) × 0.25 = 0.75.
    EXPECT_NEAR(presentedAlpha(*view), 0.75, 1e-6);
    // The 10-wide frame moves from x 0 to 100, so its centre goes from 5 to 105; at 0.25 of 0.5 s,
    // 5 + 100 × 0.5 = 55.
    EXPECT_NEAR(presentedCentre(*other).x, 55, 1e-6);
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(advanceUntil([&] { return events.size() == 2; }));
    // The shorter 0.5 s animation completes first even though it was started second.
    EXPECT_EQ(events, (std::vector<std::string>{"frame finished", "alpha finished"}));
    EXPECT_DOUBLE_EQ(presentedAlpha(*view), 0);
    // A finished animation is removed from the layer.
    EXPECT_TRUE(view->layer()->animationKeys().empty());
}

TEST_F(UIViewAnimationTest, BeginFromCurrentStateStartsFromThePresentedValue) {
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear, [&] { view->setAlpha(0); },
                                [&](bool finished) { events.push_back(finished ? "first finished" : "first cut"); });
    clock.advance(0.5);  // shown at 0.5
    // With this option the new animation starts from the presented 0.5, not from the model's 0.
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear | UIViewAnimationOptionBeginFromCurrentState,
                                [&] { view->setAlpha(1); }, [&](bool) { events.push_back("second finished"); });
    EXPECT_NEAR(presentedAlpha(*view), 0.5, 1e-6);
    clock.advance(0.5);
    // Halfway from 0.5 to 1: 0.5 + 0.5 × 0.5 = 0.75.
    EXPECT_NEAR(presentedAlpha(*view), 0.75, 1e-6);
    ASSERT_TRUE(advanceUntil([&] { return events.size() == 2; }));
    // The replaced animation reports finished as false.
    EXPECT_EQ(events, (std::vector<std::string>{"first cut", "second finished"}));

    // Without the option the new animation starts from the old target (the model).
    events.clear();
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear, [&] { view->setAlpha(0); }, nullptr);
    clock.advance(0.5);
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear, [&] { view->setAlpha(0.5); }, nullptr);
    // Starting from the model's 0, the presented value is 0 at once, although the old animation
    // was halfway.
    EXPECT_NEAR(presentedAlpha(*view), 0, 1e-6);
}

TEST_F(UIViewAnimationTest, DelaysNestingAndChainingFollowTheClock) {
    // A 0.5 s delay, then 1 s moving the centre x from 50 to 150.
    UIView::animateWithDuration(1.0, 0.5, UIViewAnimationOptionCurveLinear,
                                [&] {
                                    view->setCenter(CGPointMake(150, 50));
                                    // Inherits the outer duration and curve.
                                    UIView::animateWithDuration(5.0, [&] { view->setAlpha(0); },
                                                                [&](bool) { events.push_back("inner"); });
                                },
                                [&](bool) {
                                    events.push_back("outer");
                                    // Chained: the next step starts from where this one ended.
                                    UIView::animateWithDuration(0.5, [&] { view->setCenter(CGPointMake(50, 50)); },
                                                                [&](bool) { events.push_back("chained"); });
                                });
    clock.advance(0.25);
    EXPECT_NEAR(presentedCentre(*view).x, 50, 1e-6);  // still waiting for the delay
    clock.advance(0.75);
    // At 1 s in total, the motion is 0.5 s along: 50 + 100 × 0.5 = 100.
    EXPECT_NEAR(presentedCentre(*view).x, 100, 1e-6);
    ASSERT_TRUE(advanceUntil([&] { return events.size() == 3; }));
    // The inner completion comes before the outer one, and the chained animation's completion
    // comes last.
    EXPECT_EQ(events, (std::vector<std::string>{"inner", "outer", "chained"}));
    // After all steps, the model holds the chained step's target.
    EXPECT_EQ(view->center(), CGPointMake(50, 50));
}

TEST_F(UIViewAnimationTest, DisabledAnimationsAndActionsApplyAtOnceAndStillComplete) {
    UIView::setAnimationsEnabled(false);
    UIView::animateWithDuration(1.0, [&] { view->setAlpha(0.5); }, [&](bool finished) { events.push_back(finished ? "a" : "x"); });
    UIView::setAnimationsEnabled(true);
    // With animations disabled, the presented value jumps to the target at once, yet the
    // completion is still called with finished true, logged as "a".
    EXPECT_DOUBLE_EQ(presentedAlpha(*view), 0.5);
    CATransaction::begin();
    // Disabling actions in the enclosing transaction also makes the block's change immediate.
    CATransaction::setDisableActions(true);
    UIView::animateWithDuration(1.0, [&] { view->setAlpha(0.25); }, [&](bool) { events.push_back("b"); });
    CATransaction::commit();
    EXPECT_DOUBLE_EQ(presentedAlpha(*view), 0.25);
    UIView::performWithoutAnimation([&] { view->setAlpha(0.125); });
    EXPECT_DOUBLE_EQ(presentedAlpha(*view), 0.125);
    ASSERT_TRUE(advanceUntil([&] { return events.size() == 2; }));
    // Completions of immediate changes still run, in call order.
    EXPECT_EQ(events, (std::vector<std::string>{"a", "b"}));
}

TEST_F(UIViewAnimationTest, TransactionCompletionWaitsForItsAnimations) {
    CATransaction::begin();
    // The transaction's completion is expected only after every animation added inside it has
    // ended: both the 0.3 s view animation and the 0.6 s layer animation.
    CATransaction::setCompletionBlock([&] { events.push_back("transaction"); });
    UIView::animateWithDuration(0.3, [&] { view->setBackgroundColor(UIColor::redColor()); },
                                [&](bool) { events.push_back("view"); });
    auto shadow = CABasicAnimation::animationWithKeyPath("shadowOpacity");
    shadow->setFromValue(0.0);
    shadow->setToValue(1.0);
    shadow->setDuration(0.6);
    view->layer()->addAnimation(shadow, "shadow");
    CATransaction::commit();
    clock.advance(0.4);
    // At 0.4 s the 0.3 s view animation is over while the 0.6 s shadow animation still runs, so
    // only "view" may be logged.
    ASSERT_TRUE(advanceUntil([&] { return events.size() == 1; }, 0.1));
    EXPECT_EQ(events, std::vector<std::string>{"view"});
    ASSERT_TRUE(advanceUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), "transaction");

    // An empty transaction completes too.
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { events.push_back("empty"); });
    CATransaction::commit();
    ASSERT_TRUE(advanceUntil([&] { return events.size() == 3; }));
}

TEST_F(UIViewAnimationTest, LayerAnimationsOfThreeDTransformsAndRemoval) {
    auto layer = view->layer();
    CATransform3D turned = CATransform3DMakeRotation(M_PI / 2, 0, 1, 0);
    // A negative m34 adds perspective to the rotation.
    turned.m34 = -0.002;
    auto flip = CABasicAnimation::animationWithKeyPath("transform");
    flip->setToValue(turned);
    flip->setDuration(0.25);
    // finished starts true, so the check below proves that didStop itself reported false.
    bool stopped = false, finished = true;
    flip->didStop = [&](bool f) {
        stopped = true;
        finished = f;
    };
    layer->addAnimation(flip, "flip");
    EXPECT_EQ(layer->transform(), CATransform3DIdentity);  // the model stays
    clock.advance(0.25 / 2);
    const auto halfway = std::get<CATransform3D>(*layer->presentationValueForKey("transform"));
    EXPECT_LT(halfway.m13, 0);  // turning away about the vertical axis
    EXPECT_LT(halfway.m34, 0);
    EXPECT_EQ(layer->presentationLayer()->transform(), halfway);
    // Removing an animation early ends it unfinished and drops the presentation back to the
    // model's identity transform.
    layer->removeAnimationForKey("flip");
    ASSERT_TRUE(advanceUntil([&] { return stopped; }));
    EXPECT_FALSE(finished);
    EXPECT_EQ(std::get<CATransform3D>(*layer->presentationValueForKey("transform")), CATransform3DIdentity);
}

TEST_F(UIViewAnimationTest, CrossDissolveTransitionsReplaceViewsAndComplete) {
    auto window = makeKeyWindow();
    auto from = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    auto to = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    window->addSubview(view);
    view->addSubview(from);
    // The swap happens in the view tree at once; only the visual change is animated.
    UIView::transitionFromView(from, to, 0.3, UIViewAnimationOptionTransitionCrossDissolve,
                               [&](bool finished) { events.push_back(finished ? "done" : "cut"); });
    EXPECT_EQ(from->superview(), nullptr);
    EXPECT_EQ(to->superview(), view);
    ASSERT_TRUE(advanceUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"done"});
    // The picture of the old state is gone with the transition.
    EXPECT_EQ(view->layer()->sublayers().size(), 1u);

    // The block's change to to applies at once; the flip only animates how it appears.
    UIView::transitionWithView(view, 0.3, UIViewAnimationOptionTransitionFlipFromLeft, [&] { to->setHidden(true); },
                               [&](bool) { events.push_back("flipped"); });
    EXPECT_TRUE(to->isHidden());
    ASSERT_TRUE(advanceUntil([&] { return events.size() == 2; }));
    // A null view and a null block still yield a completion call.
    UIView::transitionWithView(nullptr, 0.3, UIViewAnimationOptionTransitionCrossDissolve, nullptr,
                               [&](bool) { events.push_back("nothing"); });
    ASSERT_TRUE(advanceUntil([&] { return events.size() == 3; }));
}

TEST_F(UIViewAnimationTest, OlderBeginCommitFormAnimatesAndReportsItsStop) {
    UIView::beginAnimations("slide");
    UIView::setAnimationDuration(0.4);
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    UIView::setAnimationDidStopBlock([&](const std::string& id, bool finished) {
        events.push_back(id + (finished ? " stopped" : " cut"));
    });
    view->setCenter(CGPointMake(250, 50));
    UIView::commitAnimations();
    clock.advance(0.2);
    // Linear from 50 to 250 over 0.4 s, so at 0.2 s: 50 + 200 × 0.5 = 150.
    EXPECT_NEAR(presentedCentre(*view).x, 150, 1e-6);
    ASSERT_TRUE(advanceUntil([&] { return !events.empty(); }));
    // The identifier given to beginAnimations is passed back to the stop block.
    EXPECT_EQ(events, std::vector<std::string>{"slide stopped"});
}

TEST_F(UIViewAnimationTest, AnimatingViewsIgnoreTouchesUnlessAllowed) {
    auto window = makeKeyWindow();
    auto button = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(button);
    UIView::animateWithDuration(1.0, [&] { button->setAlpha(0.5); });
    // While the button's alpha animation runs, hit-testing skips it and the point falls through to
    // the window.
    EXPECT_EQ(window->hitTest(CGPointMake(50, 50), nullptr), window);
    ASSERT_TRUE(advanceUntil([&] { return window->hitTest(CGPointMake(50, 50), nullptr) == button; }));
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionAllowUserInteraction, [&] { button->setAlpha(1); });
    // With AllowUserInteraction, the animating button is hit at once.
    EXPECT_EQ(window->hitTest(CGPointMake(50, 50), nullptr), button);
}
