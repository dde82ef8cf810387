/*
 * Drives alerts through a recording delegate and the fixture's touch and clock helpers. The tests
 * check button numbering, the order of delegate callbacks for taps, code dismissal and the system
 * cancel, stacking of several alerts, self-ownership while shown, and text-input styles with the
 * keyboard. They also check rotation with the interface, that secure text is never drawn, and how
 * over-long texts are cut. Each test shows the alert, calls settle() to finish animations, and
 * then taps or dismisses.
 */
#include "platform/ui/UIAlertView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ui/UITestFixture.h"

namespace {

// Logs every callback as a string so tests can compare the whole sequence. dismissOnClick makes it
// dismiss from inside the click callback. requireText keeps the first other button disabled until
// field 0 holds text.
class RecordingAlertDelegate : public UIAlertViewDelegate {
public:
    void alertViewClickedButtonAtIndex(UIAlertView& alert, long index) override {
        log.push_back("clicked " + std::to_string(index));
        if (dismissOnClick) alert.dismissWithClickedButtonIndex(index, false);
    }
    void willPresentAlertView(UIAlertView&) override { log.push_back("willPresent"); }
    void didPresentAlertView(UIAlertView&) override { log.push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, long index) override {
        log.push_back("willDismiss " + std::to_string(index));
    }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, long index) override {
        log.push_back("didDismiss " + std::to_string(index));
    }
    bool alertViewShouldEnableFirstOtherButton(UIAlertView& alert) override {
        return !requireText || !alert.textAtIndex(0).empty();
    }

    std::vector<std::string> log;
    bool dismissOnClick = false;
    bool requireText = false;
};

class UIAlertViewTest : public UITestFixture {
protected:
    // Each test starts with an ordinary key window, so the tests can check that an alert hands key
    // status back to it.
    void SetUp() override { window = makeKeyWindow(); }

    // Taps the screen where `point` (in the alert's coordinates) is.
    void tapAlert(const UIAlertView& alert, CGPoint point) {
        // Passing nullptr converts to window coordinates, where sendTouches expects its points.
        const CGPoint onScreen = alert.convertPointToView(point, nullptr);
        application->sendTouches({{finger, UITouchPhaseBegan, onScreen}});
        application->sendTouches({{finger, UITouchPhaseEnded, onScreen}});
        // Each tap uses a fresh touch identifier, so a new tap is never taken as the continuation
        // of an earlier finger.
        ++finger;
    }
    // With two buttons side by side: the left (0) or right (1) half of the button row.
    void tapButtonRow(const UIAlertView& alert, int column) {
        const CGRect b = alert.bounds();
        // The tap lands 22 points above the alert's bottom edge, at a quarter of its width for
        // column 0 and three quarters for column 1.
        tapAlert(alert, CGPointMake(b.size.width * (column == 0 ? 0.25 : 0.75), b.size.height - 22));
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<RecordingAlertDelegate> delegate = std::make_shared<RecordingAlertDelegate>();
    uint64_t finger = 1;
};

}  // namespace

TEST_F(UIAlertViewTest, ButtonsAreNumberedCancelFirstThenTheOthers) {
    auto alert = std::make_shared<UIAlertView>("title", "message", delegate, "Cancel",
                                               std::vector<std::string>{"One", "Two"});
    // The cancel button takes index 0 and "One" and "Two" follow as 1 and 2, so an added button
    // gets the next index, 3.
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->addButtonWithTitle("Three"), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(3), "Three");
    // An index with no button gives an empty title.
    EXPECT_EQ(alert->buttonTitleAtIndex(7), "");

    // An empty cancel title means no cancel button, so the only other button becomes index 0.
    auto noCancel = std::make_shared<UIAlertView>("title", "", delegate, "", std::vector<std::string>{"Only"});
    EXPECT_EQ(noCancel->cancelButtonIndex(), -1);
    EXPECT_EQ(noCancel->firstOtherButtonIndex(), 0);
    noCancel->setCancelButtonIndex(5);  // no such button
    EXPECT_EQ(noCancel->cancelButtonIndex(), -1);
}

TEST_F(UIAlertViewTest, ATappedButtonTellsTheDelegateInThePlatformsOrder) {
    auto alert = std::make_shared<UIAlertView>("Rate", "Would you?", delegate, "No", std::vector<std::string>{"Yes"});
    // willPresent arrives inside show(), but didPresent only after the present animation has
    // finished in settle().
    alert->show();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent"}));
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->window()->isKeyWindow());
    EXPECT_EQ(alert->window()->windowLevel(), UIWindowLevelAlert);
    settle();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent"}));

    // The tap sends clicked and willDismiss at once, and isVisible turns false right away.
    // didDismiss waits for the dismiss animation.
    tapButtonRow(*alert, 1);  // "Yes", right of the cancel button
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent", "clicked 1", "willDismiss 1"}));
    EXPECT_FALSE(alert->isVisible());
    settle();
    EXPECT_EQ(delegate->log,
              (std::vector<std::string>{"willPresent", "didPresent", "clicked 1", "willDismiss 1", "didDismiss 1"}));
    // Once dismissal is complete the alert is out of its overlay window.
    EXPECT_EQ(alert->window(), nullptr);
    EXPECT_TRUE(window->isKeyWindow());  // the overlay gave the keys back
}

TEST_F(UIAlertViewTest, TheCancelButtonSitsLeftOfTheOtherOne) {
    auto alert = std::make_shared<UIAlertView>("", "Sure?", delegate, "Cancel", std::vector<std::string>{"OK"});
    alert->show();
    settle();
    tapButtonRow(*alert, 0);
    settle();
    EXPECT_EQ(delegate->log.at(2), "clicked 0");
    EXPECT_EQ(delegate->log.back(), "didDismiss 0");
}

TEST_F(UIAlertViewTest, DismissingInCodeSendsNoClickAndNotAnimatedEndsAtOnce) {
    // The first call dismisses without animation, so willDismiss and didDismiss both arrive during
    // the call. The -1 index is passed through unchanged, and no click is reported.
    auto alert = std::make_shared<UIAlertView>("t", "m", delegate, "OK");
    alert->show();
    settle();
    delegate->log.clear();
    alert->dismissWithClickedButtonIndex(-1, false);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willDismiss -1", "didDismiss -1"}));
    alert->dismissWithClickedButtonIndex(0, false);  // no longer shown: nothing
    EXPECT_EQ(delegate->log.size(), 2u);
}

TEST_F(UIAlertViewTest, ADelegateThatDismissesOnClickIsNotDismissedTwice) {
    delegate->dismissOnClick = true;
    auto alert = std::make_shared<UIAlertView>("t", "m", delegate, "OK");
    alert->show();
    settle();
    delegate->log.clear();
    alert->clickButtonAtIndex(0);
    settle();
    // The delegate already dismisses inside the click, so the alert's own dismissal after the
    // click must be skipped. Each callback appears exactly once.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"clicked 0", "willDismiss 0", "didDismiss 0"}));
}

TEST_F(UIAlertViewTest, TheSystemsCancelActsAsTheCancelButtonByDefault) {
    auto alert = std::make_shared<UIAlertView>("t", "m", delegate, "Cancel", std::vector<std::string>{"OK"});
    alert->show();
    settle();
    delegate->log.clear();
    // Cancel reports a click on the cancel button (index 0). All three callbacks arrive before any
    // settle().
    alert->cancel();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"clicked 0", "willDismiss 0", "didDismiss 0"}));
}

TEST_F(UIAlertViewTest, ASecondAlertGoesOnTopAndTheFirstComesBackAfterIt) {
    // Both alerts have no delegate, so only their visibility and key status are checked.
    auto first = std::make_shared<UIAlertView>("first", "", nullptr, "OK");
    auto second = std::make_shared<UIAlertView>("second", "", nullptr, "OK");
    first->show();
    second->show();
    settle();
    // While the second alert is on screen the first one is hidden, not dismissed.
    EXPECT_TRUE(first->isHidden());
    EXPECT_FALSE(second->isHidden());
    second->dismissWithClickedButtonIndex(0, true);
    settle();
    // After the animated dismissal of the second alert settles, the first one shows again and its
    // window takes key status back.
    EXPECT_FALSE(first->isHidden());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->window()->isKeyWindow());
    first->dismissWithClickedButtonIndex(0, false);
    // A non-animated dismissal returns key status to the ordinary window at once.
    EXPECT_TRUE(window->isKeyWindow());
}

TEST_F(UIAlertViewTest, AnAlertKeepsItselfAliveWhileShown) {
    std::weak_ptr<UIAlertView> weak;
    {
        auto alert = std::make_shared<UIAlertView>("t", "m", delegate, "OK");
        alert->show();
        // After this scope only the alert's own hold on itself keeps it alive.
        weak = alert;
    }
    settle();
    ASSERT_NE(weak.lock(), nullptr);
    weak.lock()->clickButtonAtIndex(0);
    settle();
    // The alert releases itself once its dismissal has finished.
    EXPECT_EQ(weak.lock(), nullptr);
    EXPECT_EQ(delegate->log.back(), "didDismiss 0");
}

TEST_F(UIAlertViewTest, TypedTextEnablesTheFirstOtherButtonWhenTheDelegateWantsIt) {
    // The delegate enables "Save" only when field 0 is non-empty, so it starts out disabled.
    delegate->requireText = true;
    auto alert = std::make_shared<UIAlertView>("Name", "", delegate, "Cancel", std::vector<std::string>{"Save"});
    alert->setAlertViewStyle(UIAlertViewStylePlainTextInput);
    alert->show();
    settle();
    // Showing a text-input alert makes it first responder, which brings up the shared keyboard.
    EXPECT_TRUE(alert->isFirstResponder());
    EXPECT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
    // The panel moved up out of the keyboard's way.
    const CGRect onScreen = alert->convertRectToView(alert->bounds(), nullptr);
    EXPECT_LE(CGRectGetMaxY(onScreen), CGRectGetMinY(UIKeyboard::sharedKeyboard()->frame()));

    tapButtonRow(*alert, 1);  // disabled: nothing happens
    EXPECT_TRUE(alert->isVisible());
    // The two entries are still only willPresent and didPresent.
    EXPECT_EQ(delegate->log.size(), 2u);

    alert->insertText("h");
    alert->insertText("\xC3\xA9");  // "é", one character of two bytes
    // deleteBackward removes the whole two-byte character, not a single byte, leaving "h".
    alert->deleteBackward();
    EXPECT_EQ(alert->textAtIndex(0), "h");
    tapButtonRow(*alert, 1);
    settle();
    EXPECT_EQ(delegate->log.at(2), "clicked 1");
    // Dismissing the alert also puts the keyboard away.
    EXPECT_FALSE(UIKeyboard::sharedKeyboard()->isVisible());
}

TEST_F(UIAlertViewTest, TheLoginStyleMovesToThePasswordOnReturn) {
    auto alert = std::make_shared<UIAlertView>("Sign in", "", delegate, "Cancel", std::vector<std::string>{"OK"});
    alert->setAlertViewStyle(UIAlertViewStyleLoginAndPasswordInput);
    alert->show();
    alert->insertText("ann");
    // A newline does not enter the login field. It moves input to the password field, so "secret"
    // lands in field 1.
    alert->insertText("\n");
    alert->insertText("secret");
    EXPECT_EQ(alert->textAtIndex(0), "ann");
    EXPECT_EQ(alert->textAtIndex(1), "secret");
    // The login style has two fields, so index 2 gives an empty string.
    EXPECT_EQ(alert->textAtIndex(2), "");
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(UIAlertViewTest, AShownAlertTurnsWithTheInterface) {
    auto alert = std::make_shared<UIAlertView>("Turned", "", delegate, "OK");
    alert->show();
    settle();
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    // Its title runs along the screen's long side: the panel is wider than high in landscape coordinates.
    const CGRect onScreen = alert->convertRectToView(alert->bounds(), nullptr);
    EXPECT_GT(onScreen.size.height, onScreen.size.width);
    // 384 and 512 are half of the 768 by 1024 screen, so the panel stays centred after turning.
    EXPECT_NEAR(CGRectGetMidX(onScreen), 384, 1);
    EXPECT_NEAR(CGRectGetMidY(onScreen), 512, 1);
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(UIAlertViewTest, SecureTextIsNeverDrawn) {
    // Two secure alerts with different texts of the same length look alike to the pixel.
    auto picture = [&](const std::string& text) {
        auto alert = std::make_shared<UIAlertView>("Password", "", nullptr, "Cancel", std::vector<std::string>{"OK"});
        alert->setAlertViewStyle(UIAlertViewStyleSecureTextInput);
        alert->setFrame(CGRectMake(0, 0, 284, alert->sizeThatFits(CGSizeZero).height));
        alert->setTextAtIndex(0, text);
        return alert->snapshotImage();
    };
    const auto first = picture("hunter2");
    const auto second = picture("swordfi");
    const auto plainAlert = std::make_shared<UIAlertView>("Password", "", nullptr, "Cancel", std::vector<std::string>{"OK"});
    plainAlert->setAlertViewStyle(UIAlertViewStylePlainTextInput);
    plainAlert->setFrame(CGRectMake(0, 0, 284, plainAlert->sizeThatFits(CGSizeZero).height));
    plainAlert->setTextAtIndex(0, "hunter2");
    const auto plain = plainAlert->snapshotImage();
    ASSERT_TRUE(first && second && plain);
    bool sameSecure = true;
    bool plainDiffers = false;
    // sameSecure stays true only if every pixel matches. plainDiffers becomes true at the first
    // pixel that differs from the plain-style picture.
    const int width = int(first->size().width), height = int(first->size().height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            sameSecure = sameSecure && pixelAt(*first, x, y) == pixelAt(*second, x, y);
            plainDiffers = plainDiffers || pixelAt(*first, x, y) != pixelAt(*plain, x, y);
        }
    EXPECT_TRUE(sameSecure);
    EXPECT_TRUE(plainDiffers);  // the plain style does show its text
}

// A server's text can be of any size; the alert keeps what a person reads,
// and its buttons where a finger reaches them.
TEST_F(UIAlertViewTest, LongTextsAreCutAndTheButtonsStayOnTheScreen) {
    auto repeated = [](std::string_view piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text.append(piece);
        return text;
    };
    // The title is 1 << 20 characters and the message 8 << 20. Both are cut to their first 1000
    // characters followed by an ellipsis.
    auto alert = std::make_shared<UIAlertView>(std::string(1 << 20, 't'), std::string(8 << 20, 'm'), delegate, "OK");
    EXPECT_EQ(alert->title(), std::string(1000, 't') + "\u2026");
    EXPECT_EQ(alert->message(), std::string(1000, 'm') + "\u2026");
    alert->setMessage(repeated("line\n", 100000));
    // One hundred thousand lines are cut to twenty: nineteen whole lines, then the twentieth,
    // whose newline gives way to the ellipsis.
    EXPECT_EQ(alert->message(), repeated("line\n", 19) + "line\u2026");
    // Bytes that are not text count one each and stay whole.
    alert->setMessage(std::string(2000, '\xff'));
    EXPECT_EQ(alert->message(), std::string(1000, '\xff') + "\u2026");
    alert->setTitle("Notice");

    // Still taller than the screen once cut: the message gives up lines.
    alert->setMessage(repeated("WWWWWWW ", 125));
    const CGRect screen = CGRectMake(0, 0, 768, 1024);
    for (const auto orientation : {UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft}) {
        SCOPED_TRACE(orientation);
        application->setStatusBarOrientation(orientation);
        delegate->log.clear();
        // The same alert is shown again in each orientation after its earlier dismissal, so an
        // alert can be reused.
        alert->show();
        settle();
        EXPECT_TRUE(CGRectContainsRect(screen, alert->convertRectToView(alert->bounds(), nullptr)));
        // Bottom centre, 22 points up, is where the single OK button sits. Reaching it shows the
        // buttons stayed on screen.
        tapAlert(*alert, CGPointMake(alert->bounds().size.width / 2, alert->bounds().size.height - 22));
        settle();
        EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent", "clicked 0", "willDismiss 0",
                                                           "didDismiss 0"}));
    }
}
