/*
 * Tests UIToolbar layout on a 768-wide, 44-high bar. A flexible space absorbs the spare width, so
 * the action item sits at the right margin, and fixed spaces and set widths add up from the left
 * margin. Changing an item's width lays the bar out again, and items removed by setItems lose
 * their views.
 */
#include "platform/ui/UIToolbar.h"

#include <gtest/gtest.h>

#include "tests/platform/ui/UITestFixture.h"

namespace {

class UIToolbarTest : public UITestFixture {};

}  // namespace

TEST_F(UIToolbarTest, FlexibleSpacePushesTheActionItemToTheRightEdge) {
    auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 980, 768, 44));
    auto flexible = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFlexibleSpace);
    auto action = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAction);
    toolbar->setItems({flexible, action});
    toolbar->layoutIfNeeded();
    auto view = action->barView();
    EXPECT_EQ(view->superview(), toolbar);
    // Both margins are 12 points, so the right edge is 768 - 12 = 756, and items are centred at
    // half the 44-point height.
    EXPECT_EQ(CGRectGetMaxX(view->frame()), 768 - 12);
    EXPECT_EQ(CGRectGetMidY(view->frame()), 22);

    // Two buttons and a fixed space between, from the left margin.
    auto fixed = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFixedSpace);
    fixed->setWidth(40);
    auto back = std::make_shared<UIBarButtonItem>("Back", UIBarButtonItemStyleBordered);
    back->setWidth(70);
    toolbar->setItems({back, fixed, action});
    toolbar->layoutIfNeeded();
    EXPECT_EQ(back->barView()->frame().origin.x, 12);
    // Left margin, then the back item's 70, then the 40-point gap: x = 122.
    EXPECT_EQ(action->barView()->frame().origin.x, 12 + 70 + 40);
    EXPECT_EQ(view->superview(), toolbar);

    // A changed item lays the bar out again; removed items' views leave it.
    back->setWidth(100);
    toolbar->layoutIfNeeded();
    EXPECT_EQ(action->barView()->frame().origin.x, 12 + 100 + 40);
    toolbar->setItems({});
    EXPECT_EQ(view->superview(), nullptr);
}
