/*
 * Tests the visual format language and the checks made on single constraints. A fixture places
 * three constrained views under a 300 × 100 root, names them a, b and _c, and supplies the metrics
 * pad = 40 and low = 250. Formats are turned into constraints either through
 * NSLayoutConstraint::constraintsWithVisualFormat, which raises NSException on a bad format, or
 * through VisualFormatParser directly, whose error() gives a message and a position. The
 * constraints checked here come in the order of the format from left to right, and alignment
 * constraints come after the spacing ones.
 */
#include "platform/ui/NSLayoutConstraint.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/foundation/NSException.h"
#include "platform/ui/UIView.h"
#include "platform/ui/VisualFormatParser.h"
#include "tests/platform/ui/LayoutTestViews.h"

namespace {

// Each test gets a fresh root and views. The name _c shows that a view name may begin with an
// underscore, since the first test's format uses it successfully.
class VisualFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = addConstrainedSubview(root);
        b = addConstrainedSubview(root);
        views = {{"a", a}, {"b", b}, {"_c", addConstrainedSubview(root)}};
    }

    std::shared_ptr<UIView> root = std::make_shared<UIView>(CGRectMake(0, 0, 300, 100));
    std::shared_ptr<UIView> a, b;
    NSLayoutViews views;
    // A metric can go anywhere a number can, including after @ as a priority, as with @low.
    NSLayoutMetrics metrics{{"pad", 40}, {"low", 250}};
};

}  // namespace

TEST_F(VisualFormatTest, ReadsSpacingsSizesAndPrioritiesInOrder) {
    auto constraints = NSLayoutConstraint::constraintsWithVisualFormat(
        "H:|-pad-[a(>=44,<=pad@low)]-(>=10)-[b(==a)][_c]-0@1-|", NSLayoutFormatOptions(0), metrics, views);
    // Seven constraints, in this order: a's leading edge, two widths for a, the gap to b, b's
    // width, the zero gap to _c and the trailing edge.
    ASSERT_EQ(constraints.size(), 7u);
    // |-pad-[a]: a.leading == superview.leading + 40
    EXPECT_EQ(constraints[0]->firstItem(), a);
    EXPECT_EQ(constraints[0]->firstAttribute(), NSLayoutAttributeLeading);
    EXPECT_EQ(constraints[0]->secondItem(), root);
    EXPECT_EQ(constraints[0]->constant(), 40);
    // a(>=44,<=pad@low): two width predicates, the second at priority 250.
    EXPECT_EQ(constraints[1]->firstAttribute(), NSLayoutAttributeWidth);
    EXPECT_EQ(constraints[1]->relation(), NSLayoutRelationGreaterThanOrEqual);
    // A width compared with a constant has no second item.
    EXPECT_EQ(constraints[1]->secondItem(), nullptr);
    EXPECT_EQ(constraints[2]->relation(), NSLayoutRelationLessThanOrEqual);
    EXPECT_EQ(constraints[2]->constant(), 40);
    EXPECT_EQ(constraints[2]->priority(), 250);
    // -(>=10)-: b.leading >= a.trailing + 10.
    EXPECT_EQ(constraints[3]->firstItem(), b);
    EXPECT_EQ(constraints[3]->secondAttribute(), NSLayoutAttributeTrailing);
    EXPECT_EQ(constraints[3]->relation(), NSLayoutRelationGreaterThanOrEqual);
    EXPECT_EQ(constraints[3]->constant(), 10);
    // b(==a) is a width equal to a's.
    EXPECT_EQ(constraints[4]->firstItem(), b);
    EXPECT_EQ(constraints[4]->secondItem(), a);
    EXPECT_EQ(constraints[4]->secondAttribute(), NSLayoutAttributeWidth);
    // ][ adjacency is a zero gap; -0@1-| is a zero gap at priority 1.
    EXPECT_EQ(constraints[5]->constant(), 0);
    // At the closing '|' the root is the first item, the reverse of the opening constraint, where
    // a came first and the root second.
    EXPECT_EQ(constraints[6]->firstItem(), root);
    EXPECT_EQ(constraints[6]->firstAttribute(), NSLayoutAttributeTrailing);
    EXPECT_EQ(constraints[6]->priority(), 1);
}

TEST_F(VisualFormatTest, StandardSpacingIsEightBetweenSiblingsAndTwentyToTheSuperview) {
    auto constraints =
        NSLayoutConstraint::constraintsWithVisualFormat("V:|-[a]-[b]-|", NSLayoutFormatOptions(0), metrics, views);
    ASSERT_EQ(constraints.size(), 3u);
    EXPECT_EQ(constraints[0]->firstAttribute(), NSLayoutAttributeTop);
    // With V: the edges become top and bottom. A bare '-' next to '|' gives 20, and between a and
    // b it gives 8.
    EXPECT_EQ(constraints[0]->constant(), 20);
    EXPECT_EQ(constraints[1]->constant(), 8);
    EXPECT_EQ(constraints[2]->firstAttribute(), NSLayoutAttributeBottom);
    EXPECT_EQ(constraints[2]->constant(), 20);
}

TEST_F(VisualFormatTest, AlignmentOptionsTieNeighboursOnTheCrossAxis) {
    auto constraints = NSLayoutConstraint::constraintsWithVisualFormat("H:[a]-[b]-[_c]", NSLayoutFormatAlignAllCenterY,
                                                                       metrics, views);
    // Both spacing constraints come first, then one centre-Y tie for each pair of neighbours: b to
    // a, then one for _c.
    ASSERT_EQ(constraints.size(), 4u);
    EXPECT_EQ(constraints[2]->firstAttribute(), NSLayoutAttributeCenterY);
    EXPECT_EQ(constraints[2]->firstItem(), b);
    EXPECT_EQ(constraints[2]->secondItem(), a);
    EXPECT_EQ(constraints[3]->firstAttribute(), NSLayoutAttributeCenterY);
}

TEST_F(VisualFormatTest, MalformedFormatsNameTheFaultAndItsPosition) {
    auto orphan = std::make_shared<UIView>();
    // orphan has a name but no superview, for the case where '|' has nothing to refer to.
    views["orphan"] = orphan;
    struct Case {
        const char* name;
        const char* format;
        NSLayoutFormatOptions options;
        std::size_t position;
        const char* message;
    };
    // Each case gives the position where parsing stopped and a piece of the expected message.
    // Positions count from the start of the whole format, so 'H:|-[a' fails at 6, just past its
    // end.
    const std::array<Case, 13> cases{{
        {"empty", "", NSLayoutFormatOptions(0), 0, "Expected a view"},
        {"unknown orientation", "X:[a]", NSLayoutFormatOptions(0), 0, "orientation"},
        {"unclosed view", "H:|-[a", NSLayoutFormatOptions(0), 6, "Expected ']'"},
        {"unknown view", "H:[a][missing]", NSLayoutFormatOptions(0), 6, "'missing' is not the name of a view"},
        {"empty predicate", "H:[a(==)]", NSLayoutFormatOptions(0), 7, "Expected a number, a metric or a view name"},
        {"unclosed predicate list", "H:[a]-(>=10-[b]", NSLayoutFormatOptions(0), 11, "Expected ',' or ')'"},
        {"text after the superview", "H:|[a]|[b]", NSLayoutFormatOptions(0), 7, "Expected the end"},
        {"unknown metric", "V:[a(==unknownMetric)]", NSLayoutFormatOptions(0), 7, "'unknownMetric'"},
        {"priority out of range", "H:[a]-10@2000-[b]", NSLayoutFormatOptions(0), 9, "priority"},
        {"stray character", "H:[a]x", NSLayoutFormatOptions(0), 5, "Expected '-', '[' or '|'"},
        {"dangling connection", "H:[a]-", NSLayoutFormatOptions(0), 6, "Expected a view or '|'"},
        {"superview of a view without one", "H:|[orphan]", NSLayoutFormatOptions(0), 2, "superview"},
        {"alignment along the format's axis", "H:[a][b]", NSLayoutFormatAlignAllLeft, 0, "vertical attribute"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Calling the parser directly gives the position and message without the exception's
        // formatting.
        VisualFormatParser parser(row.format, row.options, metrics, views);
        EXPECT_FALSE(parser.parse());
        EXPECT_EQ(parser.error().position, row.position);
        EXPECT_NE(parser.error().message.find(row.message), std::string::npos) << parser.error().message;
    }
}

TEST_F(VisualFormatTest, AMalformedFormatRaisesWithACaretUnderThePosition) {
    try {
        NSLayoutConstraint::constraintsWithVisualFormat("H:|-[a", NSLayoutFormatOptions(0), metrics, views);
        FAIL() << "no exception";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), NSInvalidArgumentException);
        // The reason joins the message and the position, then adds the format and a caret line
        // padded with six spaces, so the ^ sits under position 6.
        EXPECT_EQ(exception.reason(),
                  "Unable to parse constraint format: Expected ']' to end the view at position 6\n"
                  "H:|-[a\n"
                  "      ^");
    }
}

TEST(NSLayoutConstraint, RefusesPairsThatMeanNothing) {
    auto a = std::make_shared<UIView>();
    auto b = std::make_shared<UIView>();
    // A left edge related to no item, with only a constant, is refused.
    EXPECT_THROW(NSLayoutConstraint::constraintWithItem(a, NSLayoutAttributeLeft, NSLayoutRelationEqual, nullptr,
                                                        NSLayoutAttributeNotAnAttribute, 1, 10),
                 NSException);
    // A size cannot be related to a position.
    EXPECT_THROW(NSLayoutConstraint::constraintWithItem(a, NSLayoutAttributeWidth, NSLayoutRelationEqual, b,
                                                        NSLayoutAttributeLeft, 1, 0),
                 NSException);
    // A vertical edge cannot be related to a horizontal one.
    EXPECT_THROW(NSLayoutConstraint::constraintWithItem(a, NSLayoutAttributeTop, NSLayoutRelationEqual, b,
                                                        NSLayoutAttributeLeft, 1, 0),
                 NSException);
    // Relating a width to a height across two views is accepted, and the multiplier of 2 is kept.
    auto aspect = NSLayoutConstraint::constraintWithItem(a, NSLayoutAttributeWidth, NSLayoutRelationEqual, b,
                                                         NSLayoutAttributeHeight, 2, 0);
    EXPECT_EQ(aspect->multiplier(), 2);
}
