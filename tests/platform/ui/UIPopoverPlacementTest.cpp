/*
 * Tests UIPopoverPlace, which takes a content size, an anchor rect, an available area and a mask
 * of permitted arrow directions, and returns the arrow direction, the body and content frames and
 * the arrow tip. The table test checks the chosen direction for each row and, for every row, the
 * same geometric rules: the body lies inside the area and clear of the anchor, shrinking is
 * reported correctly, and the tip touches the anchor within its span. The second test checks that
 * the body is centred horizontally on the anchor and clamped at the area's edge.
 */
#include "platform/ui/UIPopoverPlacement.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The area spans x 10 to 758 and y 30 to 1014. Its origin is not at zero, so a placement that
// ignores the area's origin fails.
const CGRect kArea = CGRectMake(10, 30, 748, 984);

// permitted is a plain integer, so combined masks and 0 can be passed. shrinks says whether the
// body ends up smaller than the content plus a border on each side.
struct PlacementCase {
    const char* name;
    CGSize content;
    CGRect anchor;
    unsigned long permitted;
    UIPopoverArrowDirection expected;
    bool shrinks;
};

}  // namespace

TEST(UIPopoverPlacement, PicksTheDirectionTheSpaceAllows) {
    // In the fits-nowhere row, the anchor at (350, 300), 40 by 40, leaves 270 points above, 674
    // below, 340 to the left and 368 to the right. Below gives the most, so the arrow points up
    // and the 700 by 700 content is shrunk.
    const std::array<PlacementCase, 10> cases{{
        {"room below a button at the top: arrow up", {320, 400}, CGRectMake(100, 40, 44, 44), UIPopoverArrowDirectionAny,
         UIPopoverArrowDirectionUp, false},
        {"no room below a button at the bottom: arrow down", {320, 400}, CGRectMake(100, 950, 44, 44),
         UIPopoverArrowDirectionAny, UIPopoverArrowDirectionDown, false},
        {"too tall for above or below: to the right, arrow left", {300, 900}, CGRectMake(40, 480, 40, 40),
         UIPopoverArrowDirectionAny, UIPopoverArrowDirectionLeft, false},
        {"too tall, anchor at the right edge: to the left, arrow right", {300, 900}, CGRectMake(690, 480, 40, 40),
         UIPopoverArrowDirectionAny, UIPopoverArrowDirectionRight, false},
        {"only down permitted near the top: down, shrunk", {320, 400}, CGRectMake(100, 100, 44, 44),
         UIPopoverArrowDirectionDown, UIPopoverArrowDirectionDown, true},
        {"up or down both fit: up comes first", {200, 200}, CGRectMake(300, 500, 40, 40), UIPopoverArrowDirectionAny,
         UIPopoverArrowDirectionUp, false},
        {"left or right permitted, room on the right only", {300, 300}, CGRectMake(20, 500, 40, 40),
         UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight, UIPopoverArrowDirectionLeft, false},
        {"fits nowhere: the side that shows the most", {700, 700}, CGRectMake(350, 300, 40, 40),
         UIPopoverArrowDirectionAny, UIPopoverArrowDirectionUp, true},
        {"an empty mask counts as any", {320, 400}, CGRectMake(100, 950, 44, 44), 0, UIPopoverArrowDirectionDown, false},
        {"a wide anchor at the top: below it", {320, 300}, CGRectMake(10, 30, 748, 44), UIPopoverArrowDirectionAny,
         UIPopoverArrowDirectionUp, false},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const UIPopoverPlacement p = UIPopoverPlace(row.content, row.anchor, kArea, row.permitted);
        EXPECT_EQ(p.arrowDirection, row.expected);
        // The body stays inside the area and clear of the anchor, on the chosen side.
        EXPECT_TRUE(CGRectContainsRect(kArea, p.bodyFrame));
        EXPECT_FALSE(CGRectIntersectsRect(p.bodyFrame, row.anchor));
        // The full size is the content plus UIPopoverBorderWidth on both sides; a body narrower or
        // shorter than that counts as shrunk.
        const CGSize full{row.content.width + 2 * UIPopoverBorderWidth, row.content.height + 2 * UIPopoverBorderWidth};
        const bool shrunk = p.bodyFrame.size.width < full.width || p.bodyFrame.size.height < full.height;
        EXPECT_EQ(shrunk, row.shrinks);
        // The arrow's tip touches the anchor's edge on the popover's side, within the anchor's span.
        switch (p.arrowDirection) {
            case UIPopoverArrowDirectionUp:
                EXPECT_DOUBLE_EQ(p.arrowTip.y, CGRectGetMaxY(row.anchor));
                EXPECT_DOUBLE_EQ(p.bodyFrame.origin.y, CGRectGetMaxY(row.anchor) + UIPopoverArrowLength);
                break;
            case UIPopoverArrowDirectionDown:
                EXPECT_DOUBLE_EQ(p.arrowTip.y, CGRectGetMinY(row.anchor));
                EXPECT_DOUBLE_EQ(CGRectGetMaxY(p.bodyFrame), CGRectGetMinY(row.anchor) - UIPopoverArrowLength);
                break;
            case UIPopoverArrowDirectionLeft:
                EXPECT_DOUBLE_EQ(p.arrowTip.x, CGRectGetMaxX(row.anchor));
                break;
            case UIPopoverArrowDirectionRight:
                EXPECT_DOUBLE_EQ(p.arrowTip.x, CGRectGetMinX(row.anchor));
                break;
            default:
                ADD_FAILURE() << "no direction";
        }
        // On the axis across the arrow, the tip must fall within the anchor's span, edges
        // included.
        const bool vertical = p.arrowDirection == UIPopoverArrowDirectionUp || p.arrowDirection == UIPopoverArrowDirectionDown;
        if (vertical) {
            EXPECT_GE(p.arrowTip.x, CGRectGetMinX(row.anchor));
            EXPECT_LE(p.arrowTip.x, CGRectGetMaxX(row.anchor));
        } else {
            EXPECT_GE(p.arrowTip.y, CGRectGetMinY(row.anchor));
            EXPECT_LE(p.arrowTip.y, CGRectGetMaxY(row.anchor));
        }
        EXPECT_TRUE(CGRectContainsRect(p.bodyFrame, p.contentFrame));
    }
}

// The anchor spans x 300 to 340, so its midpoint is 320, and both the body's centre and the tip
// sit there.
TEST(UIPopoverPlacement, TheBodyCentresOnTheAnchorUntilTheEdgePushesIt) {
    const UIPopoverPlacement centred = UIPopoverPlace({200, 100}, CGRectMake(300, 100, 40, 40), kArea, UIPopoverArrowDirectionUp);
    EXPECT_DOUBLE_EQ(CGRectGetMidX(centred.bodyFrame), 320);
    EXPECT_DOUBLE_EQ(centred.arrowTip.x, 320);

    // This anchor spans x 12 to 32. A 200-point body centred on its midpoint of 22 would start
    // left of the area's edge at 10, so the body is clamped to that edge.
    const UIPopoverPlacement pushed = UIPopoverPlace({200, 100}, CGRectMake(12, 100, 20, 40), kArea, UIPopoverArrowDirectionUp);
    EXPECT_DOUBLE_EQ(pushed.bodyFrame.origin.x, CGRectGetMinX(kArea));
    // The arrow keeps clear of the rounded corner, as close to the anchor as that allows.
    EXPECT_DOUBLE_EQ(pushed.arrowTip.x, CGRectGetMinX(kArea) + UIPopoverCornerRadius + UIPopoverArrowBaseWidth / 2);
}
