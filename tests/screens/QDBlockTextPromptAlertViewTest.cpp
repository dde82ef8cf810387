/*
 * Tests for the text prompt alert: its length limit and character filter on edits to the field,
 * focus and layout after showing, the return key and the dismissal veto, lifting the panel above
 * the keyboard, and a screenshot. Each test builds a prompt through namePrompt. That call also
 * fills the fixture's `field` with the prompt's text field, so tests can set the text and the save
 * button can read it. TearDown clears any veto before dismissing each shown alert, because a veto
 * that returns false would keep an alert shown into the next test.
 */
#include "screens/QDBlockTextPromptAlertView.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIWindow.h"
#include "screens/BlockBackground.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

class QDBlockTextPromptAlertViewTest : public UITestFixture {
protected:
    // The window made key here is the one ReturnKeyAndDismissalVeto expects to be key again once
    // the prompt and its background are gone.
    void SetUp() override { screen = makeKeyWindow(); }
    void TearDown() override {
        for (const auto& alert : QDAlertView::shownAlerts()) {
            // The veto goes first: a shouldDismiss block that answers false would refuse the
            // dismissal on the next line.
            if (auto prompt = std::dynamic_pointer_cast<QDBlockTextPromptAlertView>(alert)) prompt->setShouldDismiss(nullptr);
            // Passing false for animation removes the alert at once, and settle below lets any
            // pending work finish before the window is hidden.
            alert->dismissWithClickedButtonIndex(-1, false);
        }
        settle();
        screen->setHidden(true);
        UITestFixture::TearDown();
    }

    // "save this search": a name of at most `maxLength`, typed into the field.
    std::shared_ptr<QDBlockTextPromptAlertView> namePrompt(std::vector<std::string>* pressed = nullptr) {
        // The prompt fills `field` through the pointer. The save block reads that member when it
        // runs, so the fixture must outlive the prompt's buttons.
        auto prompt = QDBlockTextPromptAlertView::promptWithTitle("save this search", "name", &field);
        // The buttons record only when a vector is given. The cancel button is added first and
        // sits at index 0, and save sits at index 1, as the return-key rows rely on.
        prompt->setCancelButtonWithTitle("cancel", [pressed] {
            if (pressed) pressed->push_back("cancel");
        });
        prompt->addButtonWithTitle("save", [pressed, this] {
            // The field is read when the button fires, not when the prompt is made, so typing
            // "mine" before the press records "save mine".
            if (pressed) pressed->push_back("save " + field->text());
        });
        return prompt;
    }

    std::shared_ptr<UIWindow> screen;
    std::shared_ptr<UITextField> field;
};

// An edit is accepted when the text it would leave, counted in UTF-16 units, is no longer than
// maxLength. For example, "abcde" with range {1, 3} replaced by "xyz" leaves 5 - 3 + 3 = 5 units,
// within 5. A four-byte UTF-8 replacement counts as two units, so 3 + 2 = 5 passes while 4 + 2 = 6
// fails. A maxLength of 0 or below turns the limit off.
TEST_F(QDBlockTextPromptAlertViewTest, LengthLimitCountsWhatTheEditWouldLeave) {
    struct Row {
        const char* name;
        int maxLength;
        std::string text;
        NSRange range;
        std::string replacement;
        bool accepted;
    };
    const std::array rows = {
        Row{"a paste making six of five is refused", 5, "abc", {3, 0}, "def", false},
        Row{"a paste replacing a selection to make five is accepted", 5, "abcde", {1, 3}, "xyz", true},
        Row{"typing up to the limit", 5, "abcd", {4, 0}, "e", true},
        Row{"typing past the limit", 5, "abcde", {5, 0}, "f", false},
        Row{"deleting at the limit", 5, "abcde", {4, 1}, "", true},
        Row{"characters count in UTF-16 units", 5, "abc", {3, 0}, "\xF0\x9F\x98\x80", true},
        Row{"a pair of units past the limit", 5, "abcd", {4, 0}, "\xF0\x9F\x98\x80", false},
        Row{"no limit at 0", 0, "abcdefghij", {10, 0}, "klmnop", true},
        Row{"no limit below 0", -3, "abcdefghij", {10, 0}, "k", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh prompt for each row reassigns `field`, and dismissing it at the end of the row
        // keeps the shown alerts from piling up.
        auto prompt = namePrompt();
        prompt->setMaxLength(row.maxLength);
        field->setText(row.text);
        EXPECT_EQ(prompt->textFieldShouldChangeCharactersInRange(*field, row.range, row.replacement), row.accepted);
        prompt->dismissWithClickedButtonIndex(-1, false);
    }
}

// With the set "abc", a replacement passes only if every character in it is in the set. The empty
// replacement of a deletion has no characters and passes.
TEST_F(QDBlockTextPromptAlertViewTest, AllowableCharactersRefuseEverythingElse) {
    struct Row {
        const char* name;
        std::string replacement;
        bool accepted;
    };
    const std::array rows = {
        Row{"an allowed character", "a", true},
        Row{"several allowed ones", "cab", true},
        Row{"one not allowed", "d", false},
        Row{"a paste with one bad character", "abd", false},
        Row{"a space", " ", false},
        Row{"deleting", "", true},
    };
    auto prompt = namePrompt();
    prompt->setAllowableCharacters("abc");
    field->setText("ab");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The range {2, 0} inserts at the end of "ab", so only the characters of the replacement
        // decide each row.
        EXPECT_EQ(prompt->textFieldShouldChangeCharactersInRange(*field, {2, 0}, row.replacement), row.accepted);
    }
}

TEST_F(QDBlockTextPromptAlertViewTest, TheFieldTakesTheFocusAfterTheFadeInAndFiltersTyping) {
    auto prompt = namePrompt();
    prompt->setMaxLength(4);
    prompt->setAllowableCharacters("abcdefghijklmnopqrstuvwxyz");
    // The field takes the focus only after show's fade-in, so it is not first responder straight
    // away and the test polls with advanceUntil.
    prompt->show();
    EXPECT_FALSE(field->isFirstResponder());
    ASSERT_TRUE(advanceUntil([&] { return field->isFirstResponder(); }));
    // Each keystroke goes through both filters. "B" and "1" are not in the lower-case set and are
    // dropped. After "a", "b", "c" and "d" the text reaches 4 units, so "e" is refused, leaving
    // "abcd".
    for (const char* typed : {"a", "B", "b", "1", "c", "d", "e"}) field->insertText(typed);
    EXPECT_EQ(field->text(), "abcd");
    // Laid out under the message, above the separator and buttons.
    const CGRect frame = field->frame();
    // The field is inset 12 points on each side of a 300-wide panel (300 - 24 = 276 wide) and is
    // 44 points high. Its bottom must lie above the top of the view tagged 1.
    EXPECT_EQ(frame.origin.x, 12);
    EXPECT_EQ(frame.size, CGSizeMake(300 - 24, 44));
    EXPECT_LT(CGRectGetMaxY(frame), prompt->view()->viewWithTag(1)->frame().origin.y);
}

// With no callback, return presses the button at buttonIndexForReturn, dismisses the prompt and
// answers false. With a callback, return runs it once, answers what the callback returns, and
// presses and dismisses nothing.
TEST_F(QDBlockTextPromptAlertViewTest, ReturnKeyAndDismissalVeto) {
    struct Row {
        const char* name;
        bool withCallBack;
        int buttonIndexForReturn;
        bool returnAnswer;
        std::vector<std::string> pressed;
        bool stillShown;
    };
    const std::array rows = {
        Row{"without a callback return saves (button 1)", false, 1, false, {"save mine"}, false},
        Row{"return can be pointed at the cancel button", false, 0, false, {"cancel"}, false},
        Row{"a callback answers and nothing is dismissed", true, 1, true, {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> pressed;
        auto prompt = namePrompt(&pressed);
        prompt->setButtonIndexForReturn(row.buttonIndexForReturn);
        int callBacks = 0;
        if (row.withCallBack)
            prompt->setCallBack([&](QDBlockTextPromptAlertView&) {
                ++callBacks;
                return true;
            });
        prompt->show();
        // The text is set after show, so the save press records it as "save mine".
        field->setText("mine");
        EXPECT_EQ(prompt->textFieldShouldReturn(*field), row.returnAnswer);
        EXPECT_EQ(pressed, row.pressed);
        EXPECT_EQ(prompt->isShown(), row.stillShown);
        EXPECT_EQ(callBacks, row.withCallBack ? 1 : 0);
        prompt->dismissWithClickedButtonIndex(-1, false);
    }

    std::vector<std::string> pressed;
    auto prompt = namePrompt(&pressed);
    std::vector<long> asked;
    // The veto receives the index being dismissed. Answering false stops both the button's action
    // and the dismissal.
    prompt->setShouldDismiss([&](long index, QDBlockTextPromptAlertView&) {
        asked.push_back(index);
        return false;
    });
    prompt->show();
    // Settling first gives the field its post-fade-in focus, so the check below shows the refused
    // dismissal leaves that focus in place.
    settle();
    prompt->dismissWithClickedButtonIndex(1, true);
    EXPECT_EQ(asked, std::vector<long>{1});
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(prompt->isShown());
    EXPECT_TRUE(field->isFirstResponder());

    // With the veto gone, the same dismissal runs the save action with the field's current text.
    // The field gives up focus at once, and after settling the shared background is hidden and the
    // test window is key again.
    prompt->setShouldDismiss(nullptr);
    field->setText("kept");
    prompt->dismissWithClickedButtonIndex(1, true);
    EXPECT_EQ(pressed, std::vector<std::string>{"save kept"});
    EXPECT_FALSE(field->isFirstResponder());
    settle();
    EXPECT_TRUE(BlockBackground::sharedInstance()->isHidden());
    EXPECT_TRUE(screen->isKeyWindow());
}

TEST_F(QDBlockTextPromptAlertViewTest, ThePanelMovesAboveTheKeyboardOnlyWhenCovered) {
    // Builds a will-show notification whose begin frame starts at y 1024 with the given height,
    // plus a 0.25 s duration. It is handed to keyboardWillShow directly rather than posted.
    auto keyboardNotification = [](CGFloat height) {
        return NSNotification(UIKeyboardWillShowNotification, nullptr,
                              Value::dictionary({
                                  {UIKeyboardFrameBeginUserInfoKey,
                                   Value(NSValue::valueWithCGRect(CGRectMake(0, 1024, 768, height)))},
                                  {UIKeyboardAnimationDurationUserInfoKey, Value(0.25)},
                              }));
    };
    struct Row {
        const char* name;
        CGFloat keyboardHeight;
        bool moves;
    };
    const std::array rows = {
        Row{"a low keyboard leaves it", 200, false},
        Row{"a keyboard over its bottom lifts it 10 above", 500, true},
        Row{"never above the top of the screen", 1000, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto prompt = namePrompt();
        prompt->show();
        settle();
        const CGRect before = prompt->view()->frame();
        const auto notification = keyboardNotification(row.keyboardHeight);
        prompt->keyboardWillShow(&notification);
        settle();
        const CGRect after = prompt->view()->frame();
        if (!row.moves) {
            EXPECT_EQ(after, before);
        } else {
            // The panel moves only when the keyboard covers its bottom. It then sits 10 points
            // above the keyboard's top at 1024 - height, and never above y 0. With a height of
            // 1000, 24 - panel height - 10 is negative, so y becomes 0. The size never changes.
            const CGFloat expected = std::max<CGFloat>(0, 1024 - row.keyboardHeight - before.size.height - 10);
            EXPECT_EQ(after.origin.y, expected);
            EXPECT_EQ(after.size, before.size);
        }
        prompt->dismissWithClickedButtonIndex(-1, false);
    }
}

TEST_F(QDBlockTextPromptAlertViewTest, RendersWithItsField) {
    auto prompt = namePrompt();
    prompt->show();
    settle();
    field->insertText("Sunsets");
    settle();
    // The prompt is drawn over the shared block background, so the screenshot is taken of that
    // view after the text has been typed.
    auto image = screenshotOf(*BlockBackground::sharedInstance(), "text-prompt");
    EXPECT_NE(image, nullptr);
}

}  // namespace
