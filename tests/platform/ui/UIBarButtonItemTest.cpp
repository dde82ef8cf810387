/*
 * Checks bar button items: building and reusing the bar view, sending the action with the item as
 * sender when that view is tapped, custom views and change notifications, and how the appearance
 * proxy's title attributes fill in for an item that set none.
 */
#include "platform/ui/UIBarButtonItem.h"

#include <gtest/gtest.h>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/UITextAttributes.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// A target that counts its calls and keeps the item it was last sent.
class Receiver : public NSObject {
public:
    int calls = 0;
    std::shared_ptr<UIBarButtonItem> sender;
    void done(const std::shared_ptr<UIBarButtonItem>& item) {
        ++calls;
        sender = item;
    }
};

class UIBarButtonItemTest : public UITestFixture {};

}  // namespace

TEST_F(UIBarButtonItemTest, TappingItsViewSendsTheActionWithTheItem) {
    auto window = makeKeyWindow();
    auto receiver = std::make_shared<Receiver>();
    auto item = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone);
    // The member-function target receives the item itself as the action's argument.
    item->setTarget(receiver, "done", &Receiver::done);
    EXPECT_EQ(item->style(), UIBarButtonItemStyleDone);
    EXPECT_EQ(item->view(), nullptr) << "no bar shows it yet";
    // barView builds the item's view on the first call and returns the same one afterwards. view()
    // reports it once it sits in the window.
    auto view = item->barView();
    ASSERT_TRUE(view);
    EXPECT_EQ(item->barView(), view) << "made once";
    view->setFrame(CGRectMake(10, 10, view->bounds().size.width, view->bounds().size.height));
    window->addSubview(view);
    EXPECT_EQ(item->view(), view);
    EXPECT_GT(view->bounds().size.width, 30);

    // The view is placed at (10, 10) and is more than 30 wide, so a touch at (20, 20) falls inside
    // it.
    application->sendTouches({{1, UITouchPhaseBegan, CGPointMake(20, 20)}});
    application->sendTouches({{1, UITouchPhaseEnded, CGPointMake(20, 20)}});
    EXPECT_EQ(receiver->calls, 1);
    EXPECT_EQ(receiver->sender, item);

    item->setEnabled(false);
    // A disabled item refuses to send, returns false and leaves the count unchanged.
    EXPECT_FALSE(item->sendAction());
    EXPECT_EQ(receiver->calls, 1);
}

TEST_F(UIBarButtonItemTest, CustomViewIsTheBarViewAndChangesReachTheBar) {
    auto custom = std::make_shared<UIView>(CGRectMake(0, 0, 44, 30));
    auto item = std::make_shared<UIBarButtonItem>(custom);
    EXPECT_EQ(item->barView(), custom);
    int changes = 0;
    item->setChangeHandler([&](UIBarButtonItem&) { ++changes; });
    item->setWidth(80);
    item->setTitle("Share");
    // setWidth and setTitle each call the change handler once.
    EXPECT_EQ(changes, 2);
    auto space = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFlexibleSpace);
    EXPECT_TRUE(space->isSpace());
    EXPECT_EQ(UIBarButtonItem::titleForSystemItem(UIBarButtonSystemItemCancel), "Cancel");
}

TEST_F(UIBarButtonItemTest, AppearanceProxyFillsInWhatAnItemDidNotSet) {
    auto proxyFont = UIFont::fontWithName("Lato-Black", 13);
    ASSERT_TRUE(proxyFont);
    UIBarButtonItem::appearance()->setTitleTextAttributes(ValueDictionary{{UITextAttributeFont, Value(proxyFont)}},
                                                          UIControlStateNormal);
    auto plain = std::make_shared<UIBarButtonItem>("Back", UIBarButtonItemStyleBordered);
    auto own = std::make_shared<UIBarButtonItem>("Next", UIBarButtonItemStyleBordered);
    own->setTitleTextAttributes(ValueDictionary{{UITextAttributeTextColor, Value(UIColor::redColor())}},
                                UIControlStateNormal);
    // plain set no attributes, so the proxy's normal-state font is what it reports, even for the
    // highlighted state.
    EXPECT_EQ(plain->titleTextAttributesForState(UIControlStateHighlighted).find(UITextAttributeFont)->objectAs<UIFont>(),
              proxyFont);
    // own set its own normal attributes, and they replace the proxy's entirely, so no font is
    // merged in.
    EXPECT_EQ(own->titleTextAttributesForState(UIControlStateNormal).find(UITextAttributeFont), nullptr)
        << "an item's own attributes replace the proxy's";
    // Clearing the proxy leaves plain with no attributes and no proxy state for later tests.
    UIBarButtonItem::appearance()->setTitleTextAttributes({}, UIControlStateNormal);
    EXPECT_TRUE(plain->titleTextAttributesForState(UIControlStateNormal).empty());
}
