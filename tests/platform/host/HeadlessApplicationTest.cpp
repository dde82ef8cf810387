/*
 * Runs HeadlessApplicationMain with a delegate factory and a script. The delegate's launch builds
 * a window holding a Field, and the script taps the Field, types, deletes and presses Return
 * through HeadlessDriver. After main returns, the test checks the exit status, the text the Field
 * received, that the keyboard has gone and that the application is terminating. Field keeps text
 * and a Return flag in plain members, so the results can be read after the run.
 */
#include "platform/host/HeadlessApplication.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/UIColor.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/VirtualClock.h"

namespace {

// A text input that takes the focus when tapped.
class Field : public UIView, public UIKeyInput {
public:
    using UIView::UIView;
    // Accepting first responder and asking for the software keyboard is what lets a tap bring the
    // keyboard up, as the script checks.
    bool canBecomeFirstResponder() const override { return true; }
    bool requiresSoftwareKeyboard() const override { return true; }
    void touchesEnded(const UITouchSet&, UIEvent*) override { becomeFirstResponder(); }
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::string& t) override {
        // A newline counts as Return. It sets returned and gives up focus without entering the
        // text, which is how the final keyboard check sees the keyboard hidden.
        if (t == "\n") {
            returned = true;
            resignFirstResponder();
            return;
        }
        text += t;
    }
    void deleteBackward() override {
        // Removes one byte. The script deletes the ASCII 'o' of "héllo", so "héll" remains.
        if (!text.empty()) text.pop_back();
    }
    std::string text;
    bool returned = false;
};

class FormDelegate : public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication&, const Value&) override {
        window = std::make_shared<UIWindow>();
        auto root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        // The frame covers (100,100)–(400,144), which contains the script's tap at (150,120).
        field = std::make_shared<Field>(CGRectMake(100, 100, 300, 44));
        field->setBackgroundColor(UIColor::whiteColor());
        root->view()->addSubview(field);
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<Field> field;
};

}  // namespace

TEST(HeadlessApplication, ScriptDrivesTheLaunchedApplicationAndEndsIt) {
    VirtualClock clock;
    std::shared_ptr<FormDelegate> delegate;
    bool keyboardWasUp = false;
    char name[] = "headless";
    // A null-terminated argv with argc 1, as main would receive it.
    char* argv[] = {name, nullptr};
    const int status = HeadlessApplicationMain(
        1, argv,
        [&] {
            // The factory keeps its own pointer to the delegate so the test can inspect the field
            // after the run.
            delegate = std::make_shared<FormDelegate>();
            return delegate;
        },
        [&](HeadlessDriver& driver) {
            driver.tap(CGPointMake(150, 120));
            // The keyboard is sampled here because by the end of the run Return has already hidden
            // it.
            keyboardWasUp = UIKeyboard::sharedKeyboard()->isVisible();
            EXPECT_TRUE(driver.typeText("héllo"));
            EXPECT_TRUE(driver.pressDelete());
            EXPECT_TRUE(driver.pressReturn());
        });
    EXPECT_EQ(status, 0);
    ASSERT_NE(delegate, nullptr);
    EXPECT_TRUE(keyboardWasUp);
    EXPECT_EQ(delegate->field->text, "héll");
    EXPECT_TRUE(delegate->field->returned);
    EXPECT_FALSE(UIKeyboard::sharedKeyboard()->isVisible());
    EXPECT_TRUE(UIApplication::sharedApplication()->isTerminating());
    // Hides the window so no visible window outlives this test.
    delegate->window->setHidden(true);
}
