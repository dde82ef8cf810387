/*
 * Tests the software keyboard's notifications when a key-input view becomes or stops being first
 * responder, and how rotation moves the docked frame. The fixture's observers copy each keyboard
 * notification's name, begin and end frames and animation duration into heard. TextField is a
 * minimal key-input view that asks for a software keyboard. Tests clear heard, act, then let
 * virtual time run until the expected number of notifications has arrived.
 */
#include "platform/ui/UIKeyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIViewController.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

class TextField : public UIView, public UIKeyInput {
public:
    using UIView::UIView;
    bool canBecomeFirstResponder() const override { return true; }
    bool requiresSoftwareKeyboard() const override { return true; }
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::string& t) override { text += t; }
    // Deleting from empty text does nothing.
    void deleteBackward() override {
        if (!text.empty()) text.pop_back();
    }
    std::string text;
};

struct Heard {
    std::string name;
    CGRect begin;
    CGRect end;
    double duration;
};

class UIKeyboardTest : public UITestFixture {
protected:
    void SetUp() override {
        auto center = NSNotificationCenter::defaultCenter();
        // Observers are added before the window and field exist; each token is held until TearDown
        // clears it.
        for (const char* name : {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification,
                                 UIKeyboardWillHideNotification, UIKeyboardDidHideNotification,
                                 UIKeyboardWillChangeFrameNotification})
            tokens.push_back(center->addObserverForName(name, nullptr, nullptr, [this](const NSNotification& n) {
                const Value& info = n.userInfo();
                // Every observed notification is read for the begin and end frames and the
                // duration, so each of the five kinds is expected to carry all three.
                heard.push_back({n.name(), NSValue::fromValue(info[UIKeyboardFrameBeginUserInfoKey])->CGRectValue(),
                                 NSValue::fromValue(info[UIKeyboardFrameEndUserInfoKey])->CGRectValue(),
                                 info[UIKeyboardAnimationDurationUserInfoKey].doubleValue()});
            }));
        window = makeKeyWindow();
        window->setRootViewController(std::make_shared<UIViewController>());
        field = std::make_shared<TextField>(CGRectMake(10, 10, 100, 30));
        window->rootViewController()->view()->addSubview(field);
    }
    // The field resigns before the base teardown runs, and the tokens are released only after it.
    void TearDown() override {
        field->resignFirstResponder();
        UITestFixture::TearDown();
        tokens.clear();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& h : heard) out.push_back(h.name);
        return out;
    }

    std::vector<NSNotificationToken> tokens;
    std::vector<Heard> heard;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TextField> field;
};

}  // namespace

TEST_F(UIKeyboardTest, ShowAndHideCarryTheFramesInBothOrientations) {
    struct Case {
        const char* name;
        UIDeviceOrientation device;
        CGRect docked;
        CGRect away;
    };
    const std::array<Case, 3> cases{{
        {"portrait", UIDeviceOrientationPortrait, CGRectMake(0, 760, 768, 264), CGRectMake(0, 1024, 768, 264)},
        // Interface landscape right: its bottom is the screen's left edge.
        {"landscape right", UIDeviceOrientationLandscapeLeft, CGRectMake(0, 0, 352, 1024), CGRectMake(-352, 0, 352, 1024)},
        {"landscape left", UIDeviceOrientationLandscapeRight, CGRectMake(416, 0, 352, 1024), CGRectMake(768, 0, 352, 1024)},
    }};
    // Frames are in screen coordinates of a 768 by 1024 screen. Portrait docks 264 high at y 1024
    // - 264 = 760. Landscape keyboards are 352 wide, docked at x 0 or x 768 - 352 = 416, and away
    // just past that edge.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        UIDevice::currentDevice()->setOrientation(row.device);
        // Letting the rotation finish before heard is cleared keeps its notifications out of the
        // count.
        settle();
        heard.clear();
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
        // Will-change and will-show are posted during becomeFirstResponder itself; did-show comes
        // only after the animation, hence the wait for a third notification.
        EXPECT_EQ(names(), (std::vector<std::string>{UIKeyboardWillChangeFrameNotification, UIKeyboardWillShowNotification}));
        ASSERT_TRUE(advanceUntil([&] { return heard.size() == 3; }));
        EXPECT_EQ(heard.back().name, UIKeyboardDidShowNotification);
        // All three show notifications report the same move, from off-screen to docked, over 0.25
        // s.
        for (const auto& h : heard) {
            EXPECT_EQ(h.begin, row.away);
            EXPECT_EQ(h.end, row.docked);
            EXPECT_DOUBLE_EQ(h.duration, 0.25);
        }
        heard.clear();
        // endEditing(true) makes the field resign; visibility changes at once, while the
        // notifications finish over time.
        EXPECT_TRUE(window->endEditing(true));
        EXPECT_FALSE(UIKeyboard::sharedKeyboard()->isVisible());
        ASSERT_TRUE(advanceUntil([&] { return heard.size() == 3; }));
        EXPECT_EQ(names(), (std::vector<std::string>{UIKeyboardWillChangeFrameNotification, UIKeyboardWillHideNotification,
                                                     UIKeyboardDidHideNotification}));
        // heard[1] is the will-hide notification, whose frames run the other way, from docked to
        // away.
        EXPECT_EQ(heard[1].begin, row.docked);
        EXPECT_EQ(heard[1].end, row.away);
    }
}

// Switching first responder between two fields sends no keyboard notification; only the rotation
// does. Its notifications end in did-show with the frame for the new orientation: device landscape
// right docks at x 416, as in the table above.
TEST_F(UIKeyboardTest, MovingBetweenFieldsKeepsTheKeyboardUpAndRotationMovesIt) {
    auto second = std::make_shared<TextField>(CGRectMake(10, 50, 100, 30));
    field->superview()->addSubview(second);
    ASSERT_TRUE(field->becomeFirstResponder());
    settle();
    heard.clear();
    ASSERT_TRUE(second->becomeFirstResponder());
    settle();
    EXPECT_TRUE(heard.empty());
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeRight);
    settle();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().name, UIKeyboardDidShowNotification);
    EXPECT_EQ(heard.back().end, CGRectMake(416, 0, 352, 1024));
}
