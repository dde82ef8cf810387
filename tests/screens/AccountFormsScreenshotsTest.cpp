// The account forms as they show over the dimmed grid, in both
// orientations, with the keyboard up for the field that has the focus:
// written as screenshots (account-form-<form>-<orientation>.png in the
// screenshot folder) and checked where it matters: the sheet at the form's
// size with its title strip, and the edited field clear of the keyboard.
#include <gtest/gtest.h>

#include <array>

#include "platform/host/HeadlessHost.h"
#include "platform/ui/UILabel.h"
#include "screens/QDLoginModalViewController.h"
#include "screens/QDProfileModalViewController.h"
#include "screens/QDRegisterModalViewController.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/screens/FormsTestSupport.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

constexpr uint32_t kModalSite = 0x2B3A47FF;  // the test settings' "colorModalSite"

class AccountFormsScreenshots : public CardGridTest {
protected:
    // The rectangle of `view` on the screen's pixels (the device's portrait coordinates).
    CGRect onScreen(const std::shared_ptr<UIView>& view) const {
        return window->convertRectFromView(view->bounds(), view.get());
    }
};

TEST_F(AccountFormsScreenshots, EachFormShowsAtItsSizeAboveTheKeyboardInBothOrientations) {
    const Credentials member = RunningDemoSite::shared().registerUser("screens");
    struct Form {
        const char* name;
        CGSize size;
        bool loggedIn;
        std::function<void()> show;
        // The field given the focus, once the form is on screen.
        std::function<std::shared_ptr<UITextField>(const std::shared_ptr<UIViewController>&)> field;
    };
    const std::array<Form, 3> forms{{
        {"login", CGSizeMake(350, 448), false, [&] { screen->showForgotLogin(); },
         [](const std::shared_ptr<UIViewController>& form) {
             return std::dynamic_pointer_cast<QDLoginModalViewController>(form)->forgotField();
         }},
        {"register", CGSizeMake(350, 448), false, [&] { screen->showRegister(); },
         [](const std::shared_ptr<UIViewController>& form) {
             return std::dynamic_pointer_cast<QDRegisterModalViewController>(form)->email2Field();
         }},
        {"profile", CGSizeMake(510, 500), true, [&] { screen->showProfile(); },
         [](const std::shared_ptr<UIViewController>& form) {
             return std::dynamic_pointer_cast<QDProfileModalViewController>(form)->emailField();
         }},
    }};
    showGrid();
    for (const Form& form : forms) {
        if (form.loggedIn) logIn(member.username, member.password);
        for (const bool landscape : {false, true}) {
            SCOPED_TRACE(std::string(form.name) + (landscape ? " landscape" : " portrait"));
            driver.rotate(landscape ? UIDeviceOrientationLandscapeLeft : UIDeviceOrientationPortrait);
            settleGrid();
            form.show();
            settleGrid();
            auto shown = screen->presentedViewController();
            ASSERT_TRUE(shown);
            // The profile arrives from the site.
            if (auto profile = std::dynamic_pointer_cast<QDProfileModalViewController>(shown)) {
                ASSERT_TRUE(waitFor([&] { return profile->originalProfile() != nullptr; }));
            }
            auto field = form.field(shown);
            ASSERT_TRUE(field->becomeFirstResponder());
            typeInto(driver, field, "x");
            settleGrid();

            const std::string name = std::string("account-form-") + form.name + (landscape ? "-landscape" : "-portrait");
            auto image = HeadlessHost::screenshot(1);
            ASSERT_TRUE(image);
            HeadlessHost::writeScreenshot(screenshotFolder() + "/" + name + ".png", 1);

            const CGRect sheet = onScreen(shown->view());
            EXPECT_EQ(sheet.size.width * sheet.size.height, form.size.width * form.size.height);
            // The title strip shows the site colour.
            auto base = std::dynamic_pointer_cast<QDBaseModalViewController>(shown);
            const CGRect strip = onScreen(base->titleLabel());
            EXPECT_TRUE(pixelNear(*image, int(CGRectGetMinX(strip)) + 4, int(CGRectGetMinY(strip)) + 4, kModalSite));
            // The edited field lies above the keyboard, in the interface's terms.
            ASSERT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
            auto area = shown->view()->superview()->superview();
            const CGRect keyboard = area->convertRectFromView(UIKeyboard::sharedKeyboard()->frame(), nullptr);
            const CGRect edited = area->convertRectFromView(field->bounds(), field.get());
            EXPECT_LE(CGRectGetMaxY(edited), CGRectGetMinY(keyboard));
            EXPECT_GE(CGRectGetMinY(edited), 0);

            screen->dismissViewControllerAnimated(false);
            settleGrid();
        }
        if (form.loggedIn) logOut();
    }
    driver.rotate(UIDeviceOrientationPortrait);
    settleGrid();
}

}  // namespace
