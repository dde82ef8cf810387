/*
 * Tests the constraint layout engine through views alone. Each test builds a view tree, adds
 * constraints directly or through the addFormats, equal and width helpers, solves with
 * layoutIfNeeded or the main run loop's layout pass, and compares frames as rectText strings.
 * LogCapture replaces the NSLog sink while it lives, so a test can count the "Unable to satisfy"
 * and "Ignoring" reports a solve writes. The expected frames show the standard spacing "-" as 8
 * points between siblings and 20 to a superview edge, and most worked numbers below depend on
 * those two values.
 */
#include "platform/ui/LayoutConstraintEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/NSLog.h"
#include "platform/ui/NSLayoutConstraint.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/LayoutTestViews.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

using Formats = std::vector<std::string>;

// Parses each visual-format string with the same options, metrics and views and adds the resulting
// constraints to view.
void addFormats(const std::shared_ptr<UIView>& view, const Formats& formats, const NSLayoutMetrics& metrics,
                const NSLayoutViews& views, NSLayoutFormatOptions options = NSLayoutFormatOptions(0)) {
    for (const auto& format : formats)
        view->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, options, metrics, views));
}

// Builds a required equality with multiplier 1: a.attribute = b.other + constant.
NSLayoutConstraintPtr equal(const std::shared_ptr<UIView>& a, NSLayoutAttribute attribute,
                            const std::shared_ptr<UIView>& b, NSLayoutAttribute other, CGFloat constant = 0) {
    return NSLayoutConstraint::constraintWithItem(a, attribute, NSLayoutRelationEqual, b, other, 1, constant);
}

// Builds a width constraint on a alone against a constant, with relation chosen by the caller
// (equal, at most, at least).
NSLayoutConstraintPtr width(const std::shared_ptr<UIView>& a, NSLayoutRelation relation, CGFloat value) {
    return NSLayoutConstraint::constraintWithItem(a, NSLayoutAttributeWidth, relation, nullptr,
                                                  NSLayoutAttributeNotAnAttribute, 1, value);
}

// Collects what the layout reports in the log.
class LogCapture {
public:
    // Keeps the previous sink and restores it in the destructor, so captures nest and the log
    // returns to normal when the test ends.
    LogCapture() {
        previous_ = NSLogSetSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { NSLogSetSink(previous_); }
    std::vector<std::string> lines;

private:
    NSLogSink previous_;
};

}  // namespace

// The login form: a 350 × 448 sheet, its rows stacked with the standard
// spacing, the buttons right-aligned at the field margin and the low-priority
// gap above the divider taking the height the fixed rows leave.
TEST(LayoutConstraintEngine, TheLoginFormSolvesToItsFrames) {
    // The root has no constraints of its own, so only its frame fixes the 350 × 448 space the rows
    // are solved in.
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 350, 448));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    NSLayoutViews views;
    for (const char* name :
         {"headerLabel", "topSpacer", "closeButton", "titleLabel", "usernameField", "passwordField", "loginButton",
          "bottomSpacer", "forgotHeader", "forgotField", "forgotButton", "footerLabel"})
        views[name] = addConstrainedSubview<IntrinsicView>(root, CGSizeMake(-1, -1));
    // Labels and buttons know their text's size; the constraints decide.
    std::static_pointer_cast<IntrinsicView>(views["headerLabel"])->setIntrinsicSize(CGSizeMake(180, 17));
    std::static_pointer_cast<IntrinsicView>(views["loginButton"])->setIntrinsicSize(CGSizeMake(60, 30));
    // cellSize 44 fixes most row heights; fieldPadding 40 gives the 40-point side margins.
    const NSLayoutMetrics metrics{{"switchWidth", 65}, {"fieldPadding", 40}, {"cellSize", 44}, {"buttonSize", 150}};
    addFormats(
        root,
        {"H:|-10-[headerLabel]-[topSpacer(==1)][closeButton(==cellSize)]|", "H:|[titleLabel]|",
         "H:|-fieldPadding-[usernameField]-fieldPadding-|", "H:|-fieldPadding-[passwordField]-fieldPadding-|",
         "H:|-0@1-[loginButton(==buttonSize)]-fieldPadding-|", "H:|-fieldPadding-[forgotHeader]|",
         "H:|-fieldPadding-[forgotField]-fieldPadding-|", "H:|-0@1-[forgotButton(==buttonSize)]-fieldPadding-|",
         "H:|[footerLabel]|", "H:|[bottomSpacer]|",
         "V:|[headerLabel(==cellSize)][titleLabel(==30)]-[usernameField(==cellSize)]-[passwordField(==cellSize)]"
         "-[loginButton(==cellSize)]-0@1-[bottomSpacer(==1)]-[forgotHeader(==cellSize)]-[forgotField(==cellSize)]"
         "-[forgotButton(==cellSize)]-[footerLabel(==30)]|",
         "V:|[closeButton(==cellSize)]-0@1-|", "V:|[topSpacer(==cellSize)]-0@1-|"},
        metrics, views);
    // Created only after the constraints are added, so it records just what this solve reports;
    // the test expects nothing.
    LogCapture log;
    root->layoutIfNeeded();

    const std::vector<std::pair<const char*, const char*>> expected{
        {"headerLabel", "(10, 0, 287, 44)"},     {"topSpacer", "(305, 0, 1, 44)"},
        {"closeButton", "(306, 0, 44, 44)"},     {"titleLabel", "(0, 44, 350, 30)"},
        {"usernameField", "(40, 82, 270, 44)"},  {"passwordField", "(40, 134, 270, 44)"},
        {"loginButton", "(160, 186, 150, 44)"},  {"bottomSpacer", "(0, 253, 350, 1)"},
        {"forgotHeader", "(40, 262, 310, 44)"},  {"forgotField", "(40, 314, 270, 44)"},
        {"forgotButton", "(160, 366, 150, 44)"}, {"footerLabel", "(0, 418, 350, 30)"},
    };
    // Worked numbers: across the top, 10 + headerLabel + 8 + 1 + 44 = 350, so headerLabel is 287
    // wide. Down the sheet, rows stacked from the top end at 230 and rows stacked from the bottom
    // start at 254, so the 0@1 gap takes 23 points and bottomSpacer sits at 253. loginButton's x
    // is 350 − 40 − 150 = 160 because its leading 0@1 edge gives way.
    for (const auto& [name, frame] : expected) EXPECT_EQ(rectText(views[name]->frame()), frame) << name;
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(rectText(root->frame()), "(0, 0, 350, 448)");
}

// The grid header in portrait: buttons that hug their content (755) keep
// their natural widths and the title area (249) takes the rest of the row.
TEST(LayoutConstraintEngine, AHeaderRowGivesTheExtraWidthToTheViewThatHugsLeast) {
    // In a 768 × 44 header every button is pinned to the top and 44 high; only the widths are left
    // to the solver.
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, 768, 44));
    NSLayoutViews views;
    const std::vector<std::pair<const char*, CGFloat>> buttons{
        {"hamburgerButton", 30},  {"homeButton", 30},      {"sortButton", 150},
        {"dateButton", 130},      {"searchButton", 20},    {"paginationButton", 90},
        {"categoriesButton", 60}, {"favoritesButton", 70}, {"shareButton", 40}};
    for (const auto& [name, naturalWidth] : buttons) {
        auto button = addConstrainedSubview<IntrinsicView>(header, CGSizeMake(naturalWidth, 30));
        // A hugging of 755 sits just above the 750 default, so each button resists growing past
        // its natural width more strongly than the container.
        button->setContentHuggingPriority(755, UILayoutConstraintAxisHorizontal);
        views[name] = button;
        header->addConstraint(equal(button, NSLayoutAttributeTop, header, NSLayoutAttributeTop));
        header->addConstraint(NSLayoutConstraint::constraintWithItem(
            button, NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr, NSLayoutAttributeNotAnAttribute, 1, 44));
    }
    auto container = addConstrainedSubview<IntrinsicView>(header, CGSizeMake(120, 44));
    // A hugging of 249 sits below 250, so the container is the view the solver lets grow to fill
    // the row.
    container->setContentHuggingPriority(249, UILayoutConstraintAxisHorizontal);
    views["containerView"] = container;
    addFormats(header,
               {"V:|[containerView(==44)]",
                "H:|[hamburgerButton(==44)]-1-[containerView]-1-[homeButton(==44)]-1-[sortButton]-1-[dateButton]-1-"
                "[searchButton(>=44)]-1-[paginationButton]-1-[categoriesButton(>=44)][favoritesButton(==0)]"
                "[shareButton(==0)]|"},
               {}, views);
    header->layoutIfNeeded();

    // homeButton starts at 45 + 199 + 1 = 245; each later view starts 1 point after the one
    // before.
    EXPECT_EQ(rectText(views["homeButton"]->frame()), "(245, 0, 44, 44)");
    EXPECT_EQ(rectText(views["sortButton"]->frame()), "(290, 0, 150, 44)");
    EXPECT_EQ(rectText(views["dateButton"]->frame()), "(441, 0, 130, 44)");
    EXPECT_EQ(rectText(views["searchButton"]->frame()), "(572, 0, 44, 44)");
    EXPECT_EQ(rectText(views["paginationButton"]->frame()), "(617, 0, 90, 44)");
    EXPECT_EQ(rectText(views["categoriesButton"]->frame()), "(708, 0, 60, 44)");
    // favoritesButton and shareButton are forced to zero width, so both sit at the right edge, x
    // 768.
    EXPECT_EQ(rectText(views["favoritesButton"]->frame()), "(768, 0, 0, 44)");
    EXPECT_EQ(rectText(views["shareButton"]->frame()), "(768, 0, 0, 44)");
    // 768 - 44 - 44 - 150 - 130 - 44 - 90 - 60 - 7 gaps of 1 = 199, well above its natural 120.
    EXPECT_EQ(rectText(container->frame()), "(45, 0, 199, 44)");
}

// The outer margins are 20 and the gap 8, so 400 − 20 − 100 − 8 − 20 = 252 of width is shared out,
// and value, which hugs least, takes all of it.
TEST(LayoutConstraintEngine, OfTwoViewsTheRightOneThatHugsLessTakesTheSlack) {
    auto row = std::make_shared<UIView>(CGRectMake(0, 0, 400, 30));
    auto label = addConstrainedSubview<IntrinsicView>(row, CGSizeMake(100, 20));
    auto value = addConstrainedSubview<IntrinsicView>(row, CGSizeMake(50, 20));
    label->setContentHuggingPriority(UILayoutPriorityDefaultHigh, UILayoutConstraintAxisHorizontal);
    value->setContentHuggingPriority(249, UILayoutConstraintAxisHorizontal);
    addFormats(row, {"H:|-[label]-[value]-|", "V:|[label]|", "V:|[value]|"}, {}, {{"label", label}, {"value", value}});
    row->layoutIfNeeded();
    EXPECT_EQ(rectText(label->frame()), "(20, 0, 100, 30)");
    EXPECT_EQ(rectText(value->frame()), "(128, 0, 252, 30)");

    // Too little room: the view with the lower compression resistance gives way.
    value->setContentCompressionResistancePriority(751, UILayoutConstraintAxisHorizontal);
    // At 300 wide the row is short: 20 + 100 + 8 + 300 + 20 = 448 > 400, so one view has to be
    // compressed.
    value->setIntrinsicSize(CGSizeMake(300, 20));
    row->layoutIfNeeded();
    // Resistance 751 puts value above label, so value keeps its full 300 and starts at 400 − 20 −
    // 300 = 80.
    EXPECT_EQ(rectText(value->frame()), "(80, 0, 300, 30)");
    // Label absorbs the 48-point shortfall: 80 − 8 − 20 = 52.
    EXPECT_EQ(label->frame().size.width, 52);
}

// The go-to-page row: fixed widths, a flexible gap and the four views
// centred on one line by an alignment option and explicit tops.
TEST(LayoutConstraintEngine, ARowAlignedOnCentresWithAFlexibleGap) {
    // Every view is 30 high with its top 7 below the root's, which agrees with centring them all
    // on one Y.
    auto rootView = std::make_shared<UIView>(CGRectMake(0, 0, 324, 44));
    NSLayoutViews views;
    for (const char* name : {"label", "textField", "pageCountLabel", "button"}) {
        views[name] = addConstrainedSubview(rootView);
        rootView->addConstraint(equal(views[name], NSLayoutAttributeTop, rootView, NSLayoutAttributeTop, 7));
        rootView->addConstraint(NSLayoutConstraint::constraintWithItem(views[name], NSLayoutAttributeHeight,
                                                                       NSLayoutRelationEqual, nullptr,
                                                                       NSLayoutAttributeNotAnAttribute, 1, 30));
    }
    // The fixed parts add up to 10 + 70 + 10 + 90 + 10 + 70 + 44 + 10 = 314 of 324, so the >=10
    // gap before the button comes out at exactly 10.
    addFormats(rootView,
               {"H:|-10-[label(==70)]-10-[textField(==90)]-10-[pageCountLabel(==70)]-(>=10)-[button(==44)]-10-|"}, {},
               views, NSLayoutFormatAlignAllCenterY);
    rootView->layoutIfNeeded();
    EXPECT_EQ(rectText(views["label"]->frame()), "(10, 7, 70, 30)");
    EXPECT_EQ(rectText(views["textField"]->frame()), "(90, 7, 90, 30)");
    EXPECT_EQ(rectText(views["pageCountLabel"]->frame()), "(190, 7, 70, 30)");
    // The button ends at 314, so the trailing margin of 10 holds: 270 + 44 + 10 = 324.
    EXPECT_EQ(rectText(views["button"]->frame()), "(270, 7, 44, 30)");
}

// The error overlay: a container centred in the overlay and tied to its
// edges only at priority 1, so its content's sizes decide its height.
TEST(LayoutConstraintEngine, WeakEdgesGiveWayToContentAndCentring) {
    // The container has no size of its own; its height comes from the stack of three intrinsic
    // views and its width from the weak horizontal edges.
    auto overlay = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1024));
    auto container = addConstrainedSubview(overlay);
    auto errorLabel = addConstrainedSubview<IntrinsicView>(container, CGSizeMake(300, 60));
    auto imageView = addConstrainedSubview<IntrinsicView>(container, CGSizeMake(100, 100));
    auto retryLink = addConstrainedSubview<IntrinsicView>(container, CGSizeMake(200, 40));
    const NSLayoutViews views{
        {"containerView", container}, {"errorLabel", errorLabel}, {"imageView", imageView}, {"retryLink", retryLink}};
    for (const auto& view : {errorLabel, imageView, retryLink})
        container->addConstraint(equal(view, NSLayoutAttributeCenterX, container, NSLayoutAttributeCenterX));
    addFormats(container, {"V:|-[errorLabel]-30-[imageView]-30-[retryLink]|"}, {}, views);
    overlay->addConstraint(equal(container, NSLayoutAttributeCenterX, overlay, NSLayoutAttributeCenterX));
    overlay->addConstraint(equal(container, NSLayoutAttributeCenterY, overlay, NSLayoutAttributeCenterY));
    // Both edge pairs are at priority 1: vertically they lose to content and centring, and
    // horizontally nothing opposes them, so the container spans the full 768.
    addFormats(overlay, {"V:|-0@1-[containerView]-0@1-|", "H:|-0@1-[containerView]-0@1-|"}, {}, views);
    overlay->layoutIfNeeded();
    // 20 + 60 + 30 + 100 + 30 + 40 = 280 high, centred: (1024 - 280) / 2 = 372.
    EXPECT_EQ(rectText(container->frame()), "(0, 372, 768, 280)");
    // X values are centring within 768: (768 − 300) / 2 = 234, (768 − 100) / 2 = 334, (768 − 200)
    // / 2 = 284.
    EXPECT_EQ(rectText(errorLabel->frame()), "(234, 20, 300, 60)");
    EXPECT_EQ(rectText(imageView->frame()), "(334, 110, 100, 100)");
    EXPECT_EQ(rectText(retryLink->frame()), "(284, 240, 200, 40)");
}

// Two required widths of 100 and 200 on one view cannot both hold; the solver keeps the earlier
// one and logs a single report.
TEST(LayoutConstraintEngine, ConflictingRequiredConstraintsAreReportedAndTheLaterOneBroken) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 300, 100));
    auto view = addConstrainedSubview(root);
    auto first = width(view, NSLayoutRelationEqual, 100);
    auto second = width(view, NSLayoutRelationEqual, 200);
    second->setIdentifier("second width");
    // The order in this list decides which one is broken: second is added after first.
    root->addConstraints({first, second});
    LogCapture log;
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame().size.width, 100);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Unable to satisfy"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("'second width'"), std::string::npos) << log.lines[0];
    // The report names the broken constraint by its identifier and includes the description of the
    // one it conflicts with.
    EXPECT_NE(log.lines[0].find(first->description()), std::string::npos) << log.lines[0];

    // Nothing changed: no new report.
    root->layoutIfNeeded();
    EXPECT_EQ(log.lines.size(), 1u);

    // Without its rival the broken one holds again.
    root->removeConstraint(first);
    // After removing first, the second width is solved again and no new report is written.
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame().size.width, 200);
    EXPECT_EQ(log.lines.size(), 1u);
}

// An at-most-150 bound holds until the equality's constant passes 150.
TEST(LayoutConstraintEngine, AConstantChangeThatCreatesAConflictIsReportedNotFatal) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 300, 100));
    auto view = addConstrainedSubview(root);
    auto exact = width(view, NSLayoutRelationEqual, 100);
    auto bound = width(view, NSLayoutRelationLessThanOrEqual, 150);
    root->addConstraints({exact, bound});
    LogCapture log;
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame().size.width, 100);
    // 120 still satisfies the bound, so the solve stays silent.
    exact->setConstant(120);
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame().size.width, 120);
    EXPECT_TRUE(log.lines.empty());
    exact->setConstant(200);
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame().size.width, 200);  // the bound, added later, is the one broken
    EXPECT_EQ(log.lines.size(), 1u);

    // The same equality twice, then one of them changed: they disagree now.
    auto otherRoot = std::make_shared<UIView>(CGRectMake(0, 0, 300, 100));
    auto twin = addConstrainedSubview(otherRoot);
    auto one = width(twin, NSLayoutRelationEqual, 100);
    auto other = width(twin, NSLayoutRelationEqual, 100);
    otherRoot->addConstraints({one, other});
    // Two identical equalities do not conflict, so the count stays at the single report from the
    // first root.
    otherRoot->layoutIfNeeded();
    EXPECT_EQ(log.lines.size(), 1u);
    // Now 100 and 60 disagree; other, added after one, is the one broken, so the width stays 100
    // and one more report is written.
    other->setConstant(60);
    otherRoot->layoutIfNeeded();
    EXPECT_EQ(twin->frame().size.width, 100);
    EXPECT_EQ(log.lines.size(), 2u);
}

// The constrained label and field live inside a panel placed by its autoresizing mask rather than
// by constraints.
TEST(LayoutConstraintEngine, ConstantsIntrinsicSizesAndPinnedFramesReSolve) {
    auto window = std::make_shared<UIView>(CGRectMake(0, 0, 400, 300));
    // A translating view that follows its superview by its mask, with a
    // constrained subview tied to its edges.
    auto panel = std::make_shared<UIView>(CGRectMake(0, 0, 400, 300));
    // Flexible width and height let the panel track window's size changes by its mask.
    panel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    window->addSubview(panel);
    auto label = addConstrainedSubview<IntrinsicView>(panel, CGSizeMake(80, 20));
    auto field = addConstrainedSubview(panel);
    auto gap = NSLayoutConstraint::constraintsWithVisualFormat(
        "H:|-10-[label]-12-[field]-10-|", NSLayoutFormatOptions(0), {}, {{"label", label}, {"field", field}});
    // gap keeps the constraints in the order the format produced them; the test below depends on
    // gap[1] being the 12-point space between label and field.
    panel->addConstraints(gap);
    addFormats(panel, {"V:|-[label]", "V:|-[field(==label)]"}, {}, {{"label", label}, {"field", field}});
    window->layoutIfNeeded();
    EXPECT_EQ(rectText(label->frame()), "(10, 20, 80, 20)");
    // The field takes what is left: 400 − 10 − 80 − 12 − 10 = 288, starting at 10 + 80 + 12 = 102.
    EXPECT_EQ(rectText(field->frame()), "(102, 20, 288, 20)");

    gap[1]->setConstant(30);  // the gap between label and field
    window->layoutIfNeeded();
    // With a 30 gap the field starts at 10 + 80 + 30 = 120 and is 400 − 120 − 10 = 270 wide.
    EXPECT_EQ(rectText(field->frame()), "(120, 20, 270, 20)");

    // A changed intrinsic size alone triggers the new solve; field's height follows through
    // "field(==label)".
    label->setIntrinsicSize(CGSizeMake(100, 24));
    window->layoutIfNeeded();
    EXPECT_EQ(rectText(label->frame()), "(10, 20, 100, 24)");
    EXPECT_EQ(rectText(field->frame()), "(140, 20, 250, 24)");

    // The window grows; the panel follows by its mask and the field by its constraints.
    window->setFrame(CGRectMake(0, 0, 600, 300));
    window->layoutIfNeeded();
    EXPECT_EQ(rectText(panel->frame()), "(0, 0, 600, 300)");
    // The field widens to 600 − 140 − 10 = 450 while its start stays at 140.
    EXPECT_EQ(rectText(field->frame()), "(140, 20, 450, 24)");

    // A size that goes away takes its preferences along.
    label->setIntrinsicSize(CGSizeMake(-1, 24));
    // With the intrinsic width gone, only this explicit 50 fixes label's width: the field starts
    // at 10 + 50 + 30 = 90 and is 600 − 90 − 10 = 500 wide.
    label->addConstraint(width(label, NSLayoutRelationEqual, 50));
    window->layoutIfNeeded();
    EXPECT_EQ(rectText(field->frame()), "(90, 20, 500, 24)");
}

// A window's root view in landscape is turned a quarter: its frame is
// 768 × 1024 on the screen, its bounds 1024 × 768, and constraints to its
// edges follow the bounds.
TEST(LayoutConstraintEngine, ATurnedViewLaysOutInItsBounds) {
    // The window is portrait while its subview's bounds are landscape; the quarter-turn transform
    // and the centre (384, 512) place the rotated view over the window.
    auto window = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1024));
    auto rootView = std::make_shared<UIView>(CGRectMake(0, 0, 1024, 768));
    window->addSubview(rootView);
    rootView->setTransform(CGAffineTransformMakeRotation(M_PI_2));
    rootView->setCenter(CGPointMake(384, 512));
    auto bar = addConstrainedSubview(rootView);
    addFormats(rootView, {"H:|[bar]|", "V:|[bar(==44)]"}, {}, {{"bar", bar}});
    window->layoutIfNeeded();
    // 1024 is the bounds width, not the 768 of the on-screen frame, so edge constraints are solved
    // in the rotated view's own coordinates.
    EXPECT_EQ(rectText(bar->frame()), "(0, 0, 1024, 44)");

    rootView->setTransform(CGAffineTransformIdentity);
    // After the transform is removed the bounds are set to portrait, and the next solve follows
    // the new width.
    rootView->setBounds(CGRectMake(0, 0, 768, 1024));
    window->layoutIfNeeded();
    EXPECT_EQ(rectText(bar->frame()), "(0, 0, 768, 44)");
}

// inner sits in left and right sits in root, so a constraint between them must add left's origin
// (50, 60) to inner's position.
TEST(LayoutConstraintEngine, ConstraintsBetweenCousinsAddUpTheirAncestorsOrigins) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 500, 500));
    auto left = std::make_shared<UIView>(CGRectMake(50, 60, 200, 200));
    root->addSubview(left);
    auto inner = addConstrainedSubview(left);
    auto right = addConstrainedSubview(root);
    left->addConstraint(NSLayoutConstraint::constraintWithItem(inner, NSLayoutAttributeLeft, NSLayoutRelationEqual,
                                                               left, NSLayoutAttributeLeft, 1, 5));
    left->addConstraint(equal(inner, NSLayoutAttributeTop, left, NSLayoutAttributeTop, 5));
    left->addConstraint(width(inner, NSLayoutRelationEqual, 40));
    // Height is width × 0.5, so inner is 20 high.
    left->addConstraint(NSLayoutConstraint::constraintWithItem(inner, NSLayoutAttributeHeight, NSLayoutRelationEqual,
                                                               inner, NSLayoutAttributeWidth, 0.5, 0));
    // right's top sits 10 below inner's bottom, measured in root's coordinates.
    root->addConstraint(equal(right, NSLayoutAttributeTop, inner, NSLayoutAttributeBottom, 10));
    root->addConstraint(equal(right, NSLayoutAttributeLeft, inner, NSLayoutAttributeRight));
    root->addConstraint(width(right, NSLayoutRelationEqual, 10));
    root->addConstraint(NSLayoutConstraint::constraintWithItem(right, NSLayoutAttributeHeight, NSLayoutRelationEqual,
                                                               nullptr, NSLayoutAttributeNotAnAttribute, 1, 10));
    // Inner's bottom in root is 60 + 5 + 20 = 85, so right's top is 95; inner's right edge is 50 +
    // 5 + 40 = 95.
    root->layoutIfNeeded();
    EXPECT_EQ(rectText(inner->frame()), "(5, 5, 40, 20)");
    EXPECT_EQ(rectText(right->frame()), "(95, 95, 10, 10)");
}

// Constraints on root that name b, or inner below b, must go with b when b leaves.
TEST(LayoutConstraintEngine, AViewLeavingItsSuperviewTakesTheConstraintsThatNameIt) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 300, 50));
    auto a = addConstrainedSubview(root);
    auto b = addConstrainedSubview(root);
    auto inner = addConstrainedSubview(b);
    // a and b share 300 with an 8 gap, so each is (300 − 8) / 2 = 146, and b starts at 154.
    addFormats(root, {"H:|[a]-[b(==a)]|", "V:|[a]|", "V:|[b]|"}, {}, {{"a", a}, {"b", b}});
    root->addConstraint(equal(a, NSLayoutAttributeTop, inner, NSLayoutAttributeTop));
    addFormats(b, {"H:|[inner]|"}, {}, {{"inner", inner}});
    root->layoutIfNeeded();
    EXPECT_EQ(rectText(a->frame()), "(0, 0, 146, 50)");
    EXPECT_EQ(rectText(b->frame()), "(154, 0, 146, 50)");

    LogCapture log;
    // The capture is already running, so the solve after the removal is shown to report nothing.
    b->removeFromSuperview();
    // Only "H:|[a]" and "V:|[a]|" are left on root; b keeps its own two.
    EXPECT_EQ(root->constraints().size(), 3u);
    // b keeps the two constraints from "H:|[inner]|", which name only b and inner.
    EXPECT_EQ(b->constraints().size(), 2u);
    // Without b, only the leading edge fixes a horizontally; this width constraint gives it the
    // full 300.
    root->addConstraint(equal(a, NSLayoutAttributeWidth, root, NSLayoutAttributeWidth));
    root->layoutIfNeeded();
    EXPECT_EQ(rectText(a->frame()), "(0, 0, 300, 50)");
    EXPECT_TRUE(log.lines.empty());
}

// stranger was never added to root's tree, so a constraint naming it cannot be solved.
TEST(LayoutConstraintEngine, ConstraintsNamingViewsOutsideTheTreeAreIgnoredWithAReport) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto inside = addConstrainedSubview(root);
    auto stranger = std::make_shared<UIView>();
    root->addConstraint(equal(inside, NSLayoutAttributeWidth, stranger, NSLayoutAttributeWidth));
    root->addConstraint(width(inside, NSLayoutRelationEqual, 30));
    LogCapture log;
    root->layoutIfNeeded();
    // The width of 30 holds: only the constraint naming stranger is dropped, not the whole solve.
    EXPECT_EQ(inside->frame().size.width, 30);
    ASSERT_EQ(log.lines.size(), 1u);
    // The skipped constraint is reported once with "Ignoring".
    EXPECT_NE(log.lines[0].find("Ignoring"), std::string::npos);
}

namespace {

// Puts its constraints in place in updateConstraints, by orientation, as the grid header does.
class OrientedBar : public UIView {
public:
    using UIView::UIView;
    // Must be called before the bar is laid out; it adds item as a constrained subview and asks
    // for an updateConstraints pass, where all of item's constraints are made.
    void build() {
        item = std::make_shared<UIView>();
        item->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(item);
        setNeedsUpdateConstraints();
    }
    // Each call counts itself, adds the vertical constraints the first time only, and swaps the
    // horizontal set according to wide, then passes on to the base implementation.
    void updateConstraints() override {
        ++updates;
        if (!once) {
            once = true;
            addConstraints(NSLayoutConstraint::constraintsWithVisualFormat("V:|[item(==44)]", NSLayoutFormatOptions(0),
                                                                           {}, {{"item", item}}));
        }
        // horizontal is empty on the first call, so this removes nothing; afterwards it removes
        // the previous set before the new one is added.
        removeConstraints(horizontal);
        horizontal = NSLayoutConstraint::constraintsWithVisualFormat(wide ? "H:|-100-[item]-100-|" : "H:|[item]|",
                                                                     NSLayoutFormatOptions(0), {}, {{"item", item}});
        addConstraints(horizontal);
        UIView::updateConstraints();
    }

    std::shared_ptr<UIView> item;
    // The constraints currently installed for the horizontal axis, kept so the next update can
    // remove exactly these.
    std::vector<NSLayoutConstraintPtr> horizontal;
    // Guards the vertical constraints so repeated updates do not add them again.
    bool once = false;
    bool wide = false;
    int updates = 0;
};

}  // namespace

TEST(LayoutConstraintEngine, UpdateConstraintsRunsWhenAskedBeforeTheSolve) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 768, 100));
    auto bar = std::make_shared<OrientedBar>(CGRectMake(0, 0, 768, 44));
    bar->build();
    root->addSubview(bar);
    root->layoutIfNeeded();
    // The first solve ran updateConstraints once, before the frames were computed, since item is
    // already 768 wide.
    EXPECT_EQ(bar->updates, 1);
    EXPECT_EQ(rectText(bar->item->frame()), "(0, 0, 768, 44)");
    root->layoutIfNeeded();
    // Without setNeedsUpdateConstraints a second layout does not run updateConstraints again.
    EXPECT_EQ(bar->updates, 1);

    bar->wide = true;
    bar->setNeedsUpdateConstraints();
    root->layoutIfNeeded();
    EXPECT_EQ(bar->updates, 2);
    // 768 − 100 − 100 = 568, starting at 100.
    EXPECT_EQ(rectText(bar->item->frame()), "(100, 0, 568, 44)");
}

// Once constraints place the view, its flexible-width mask must have no effect when the superview
// resizes.
TEST(LayoutConstraintEngine, AViewPlacedByConstraintsIgnoresItsAutoresizingMask) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
    auto view = addConstrainedSubview(root);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    addFormats(root, {"H:|-10-[view(==50)]", "V:|-10-[view(==50)]"}, {}, {{"view", view}});
    root->layoutIfNeeded();
    // Resizing root changes nothing in the view's frame at once, with no layout in between.
    root->setFrame(CGRectMake(0, 0, 400, 200));
    // Still 50 wide both before and after the next solve.
    EXPECT_EQ(rectText(view->frame()), "(10, 10, 50, 50)");
    root->layoutIfNeeded();
    EXPECT_EQ(rectText(view->frame()), "(10, 10, 50, 50)");
}

// Checks the shape of the priority-to-weight mapping: steep between levels, rising at each step
// and above zero at priority 1.
TEST(LayoutConstraintEngine, WeightsRiseSteeplyWithPriority) {
    // One unit at a priority outweighs a thousand units one level below the hugging default.
    EXPECT_GT(LayoutConstraintEngine::weightForPriority(750), 1000 * LayoutConstraintEngine::weightForPriority(249));
    EXPECT_GT(LayoutConstraintEngine::weightForPriority(250), LayoutConstraintEngine::weightForPriority(249));
    EXPECT_GT(LayoutConstraintEngine::weightForPriority(1), 0);
}

// In a window on the screen nobody calls layoutIfNeeded: the main run loop's
// layout pass (before it waits) solves, also after a constant changed.
class LayoutConstraintEngineInWindow : public UITestFixture {};

// Nothing calls layoutIfNeeded here; the frames change only through layout on the main loop or in
// setRootViewController.
TEST_F(LayoutConstraintEngineInWindow, TheRunLoopsLayoutPassSolves) {
    application->launch(nullptr);  // a launched application lays out before the main loop waits
    auto window = makeKeyWindow();
    auto controller = std::make_shared<UIViewController>();
    auto content = controller->view();
    auto bar = addConstrainedSubview(content);
    auto height = NSLayoutConstraint::constraintWithItem(bar, NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr,
                                                         NSLayoutAttributeNotAnAttribute, 1, 44);
    content->addConstraint(height);
    addFormats(content, {"H:|-[bar]-|", "V:|-20-[bar]"}, {}, {{"bar", bar}});
    window->setRootViewController(controller);
    // The frame is right at once after the root is set, with no loop spin: 20 + 728 + 20 = 768
    // across.
    EXPECT_EQ(rectText(bar->frame()), "(20, 20, 728, 44)");

    height->setConstant(60);
    // The new constant must be picked up by a run-loop layout pass within the limit of 2 passed to
    // the helper.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return bar->frame().size.height == 60; }, 2));

    // Turning the interface turns the root view; the bar follows its new width.
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    // The status-bar orientation and the root view's placement are both set, so the content's
    // bounds turn landscape.
    window->placeInInterfaceOrientation(*content, UIInterfaceOrientationLandscapeLeft);
    // In landscape the bounds are 1024 wide, so the bar is 1024 − 20 − 20 = 984.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return bar->frame().size.width == 984; }, 2));
    // Detaches the controller so the window no longer holds it after the test.
    window->setRootViewController(nullptr);
}
