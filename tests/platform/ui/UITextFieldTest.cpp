/*
 * Checks text editing in UITextField against DigitsOnly, a delegate that logs every call, refuses
 * any replacement that contains a non-digit, and can veto the end of editing or clearing. SetUp
 * also routes the field's three text notifications and its EditingChanged control event into the
 * same log. That lets one vector show the order of delegate calls, control events and
 * notifications. Tests type with insertText and deleteBackward, tap with touches sent through the
 * application, and compare rendered snapshots with pixelAt. TearDown forces editing to end before
 * the fixture resets the keyboard and device.
 */
#include "platform/ui/UITextField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// Accepts digits only and logs every call it hears.
class DigitsOnly : public UITextFieldDelegate {
public:
    std::vector<std::string> log;
    bool allowEnd = true;
    bool allowClear = true;
    // The comma operator logs the call and then returns true.
    bool textFieldShouldBeginEditing(UITextField&) override { return log.push_back("shouldBegin"), true; }
    void textFieldDidBeginEditing(UITextField&) override { log.push_back("didBegin"); }
    bool textFieldShouldEndEditing(UITextField&) override { return log.push_back("shouldEnd"), allowEnd; }
    void textFieldDidEndEditing(UITextField&) override { log.push_back("didEnd"); }
    bool textFieldShouldChangeCharactersInRange(UITextField&, NSRange range, const std::string& text) override {
        log.push_back("change " + std::to_string(range.location) + "," + std::to_string(range.length) + " '" + text +
                      "'");
        // An empty replacement, as in a deletion, contains no non-digit, so find_first_not_of
        // returns npos and the deletion is allowed.
        return text.find_first_not_of("0123456789") == std::string::npos;
    }
    bool textFieldShouldClear(UITextField&) override { return log.push_back("shouldClear"), allowClear; }
    bool textFieldShouldReturn(UITextField&) override { return log.push_back("shouldReturn"), true; }
};

class UITextFieldTest : public UITestFixture {
protected:
    void SetUp() override {
        window = makeKeyWindow();
        field = std::make_shared<UITextField>(CGRectMake(100, 100, 300, 31));
        field->setBorderStyle(UITextBorderStyleRoundedRect);
        window->addSubview(field);
        delegate = std::make_shared<DigitsOnly>();
        field->setDelegate(delegate);
        // Observing with the field as the object limits the log to this field's notifications.
        for (const char* name : {UITextFieldTextDidBeginEditingNotification, UITextFieldTextDidChangeNotification,
                                 UITextFieldTextDidEndEditingNotification})
            tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
                name, field, nullptr, [this](const NSNotification& n) { delegate->log.push_back(n.name()); }));
        // Logged under the name "editingChanged", so the control event can be placed in order
        // among the delegate calls.
        field->addTarget(nullptr, "changed", [this](const std::shared_ptr<NSObject>&, UIEvent*) {
            delegate->log.push_back("editingChanged");
        }, UIControlEventEditingChanged);
    }
    void TearDown() override {
        // Forcing the end of editing works even if a test left allowEnd false, so the next test
        // starts with no first responder.
        window->endEditing(true);
        UITestFixture::TearDown();
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITextField> field;
    std::shared_ptr<DigitsOnly> delegate;
    std::vector<NSNotificationToken> tokens;
};

}  // namespace

TEST_F(UITextFieldTest, VetoedCharacterIsRefusedAndAcceptedOnesPostTheChange) {
    ASSERT_TRUE(field->becomeFirstResponder());
    // Clears the begin-editing entries so only the typing is compared.
    delegate->log.clear();
    field->insertText("4");
    field->insertText("x");
    field->insertText("2");
    EXPECT_EQ(field->text(), "42");
    // The refused 'x' is asked about but posts neither the control event nor the notification.
    // Because it was refused, '2' is also offered at location 1. For an accepted change, the
    // delegate is asked first, then the control event fires, then the notification is posted.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"change 0,0 '4'", "editingChanged",
                                                       "UITextFieldTextDidChangeNotification", "change 1,0 'x'",
                                                       "change 1,0 '2'", "editingChanged",
                                                       "UITextFieldTextDidChangeNotification"}));
    delegate->log.clear();
    field->setSelectedRange(NSMakeRange(0, 1));
    field->deleteBackward();
    EXPECT_EQ(field->text(), "2");
    // Deleting with one character selected asks to replace range 0,1 with an empty string.
    EXPECT_EQ(delegate->log.front(), "change 0,1 ''");
    // Text set in code goes round the delegate and posts nothing.
    delegate->log.clear();
    field->setText("abc");
    EXPECT_TRUE(delegate->log.empty());
}

TEST_F(UITextFieldTest, EditingBeginsAndEndsInOrderWithTheKeyboard) {
    EXPECT_FALSE(UIKeyboard::sharedKeyboard()->isVisible());
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isEditing());
    // Beginning runs shouldBegin, then didBegin, then the notification, all before the keyboard
    // has finished appearing.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldBegin", "didBegin",
                                                       "UITextFieldTextDidBeginEditingNotification"}));
    settle();
    // The keyboard is visible only after settle lets its animation run.
    EXPECT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());

    delegate->log.clear();
    delegate->allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    // Refusing in shouldEnd makes resign fail and keeps the field first responder.
    EXPECT_TRUE(field->isFirstResponder());
    delegate->allowEnd = true;
    delegate->log.clear();
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldEnd", "didEnd",
                                                       "UITextFieldTextDidEndEditingNotification"}));
    settle();
    EXPECT_FALSE(UIKeyboard::sharedKeyboard()->isVisible());
}

TEST_F(UITextFieldTest, ReturnAsksTheDelegateAndEndsOnExitWhenATargetWantsIt) {
    ASSERT_TRUE(field->becomeFirstResponder());
    field->insertText("\n");
    EXPECT_EQ(delegate->log.back(), "shouldReturn");
    // Return asks the delegate, but editing goes on while no target handles EditingDidEndOnExit.
    EXPECT_TRUE(field->isEditing()) << "nobody listens for the end on exit";
    int exits = 0;
    field->addTarget(nullptr, "exit", [&](const std::shared_ptr<NSObject>&, UIEvent*) { ++exits; },
                     UIControlEventEditingDidEndOnExit);
    field->insertText("\n");
    EXPECT_EQ(exits, 1);
    // With such a target, return sends the event once and ends editing.
    EXPECT_FALSE(field->isEditing());
}

TEST_F(UITextFieldTest, TappingStartsEditingAndTheClearButtonEmptiesTheText) {
    field->setClearButtonMode(UITextFieldViewModeAlways);
    field->setText("123");
    // (150,115) is inside the field, which spans x 100 to 400 and y 100 to 131 in the window.
    application->sendTouches({{1, UITouchPhaseBegan, CGPointMake(150, 115)}});
    application->sendTouches({{1, UITouchPhaseEnded, CGPointMake(150, 115)}});
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(field->isClearButtonVisible());
    const CGRect clear = field->clearButtonRectForBounds(field->bounds());
    // The clear button's rect is in the field's own coordinates, so its centre is converted to the
    // window's coordinates for the touch.
    const CGPoint inWindow = field->convertPointToView(CGPointMake(CGRectGetMidX(clear), CGRectGetMidY(clear)), nullptr);
    delegate->allowClear = false;
    application->sendTouches({{2, UITouchPhaseBegan, inWindow}});
    application->sendTouches({{2, UITouchPhaseEnded, inWindow}});
    // The vetoed clear leaves the text as it was.
    EXPECT_EQ(field->text(), "123");
    delegate->allowClear = true;
    // A second passes between the two taps on the clear button.
    clock.advance(1);
    application->sendTouches({{3, UITouchPhaseBegan, inWindow}});
    application->sendTouches({{3, UITouchPhaseEnded, inWindow}});
    EXPECT_EQ(field->text(), "");
    // With the text empty, the clear button is hidden even though the mode is Always.
    EXPECT_FALSE(field->isClearButtonVisible());
}

TEST_F(UITextFieldTest, DeletingRemovesAWholeCharacterOutsideTheBasicPlane) {
    field->setDelegate(nullptr);
    field->setText("a\xF0\x9F\x98\x80");  // "a" and an emoji: 3 UTF-16 units
    ASSERT_TRUE(field->becomeFirstResponder());
    // Becoming first responder puts the caret at the end, counted in UTF-16 units: 1 for "a" and 2
    // for the pair.
    EXPECT_EQ(field->selectedRange().location, 3u);
    field->setSelectedRange(NSMakeRange(2, 0));  // inside the pair: moved to its start
    EXPECT_EQ(field->selectedRange().location, 1u);
    field->setSelectedRange(NSMakeRange(3, 0));
    field->deleteBackward();
    // Deleting backward from 3 removes both units of the pair together.
    EXPECT_EQ(field->text(), "a");
    field->insertText("b\nc");
    // The newline is turned into a space, keeping the text on one line.
    EXPECT_EQ(field->text(), "ab c") << "one line only";
}

TEST_F(UITextFieldTest, ARoundedFieldIsWhiteInsideUnlessGivenAColour) {
    field->setText("");
    auto inside = [&] {
        auto image = field->snapshotImage();
        // Samples a point 15 points in from the corner, inside the rounded border, scaled to
        // pixels.
        return pixelAt(*image, int(15 * image->scale()), int(15 * image->scale()));
    };
    field->setBackgroundColor(UIColor::clearColor());
    // A clear background still leaves the inside of a rounded field opaque white.
    EXPECT_EQ(inside(), 0xFFFFFFFFu);
    field->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
    // An explicit colour replaces the white.
    EXPECT_EQ(inside(), 0xFFFF0000u);
}

TEST_F(UITextFieldTest, SecureEntryNeverRendersTheText) {
    field->setFont(UIFont::systemFontOfSize(20));
    field->setSecureTextEntry(true);
    field->setText("hunter2");
    // The displayed text is a fixed masked string, not the entered text.
    EXPECT_EQ(field->displayedText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    auto secure = field->snapshotImage();

    // The same field showing seven bullets as plain text draws the same pixels.
    auto bullets = std::make_shared<UITextField>(field->frame());
    bullets->setBorderStyle(UITextBorderStyleRoundedRect);
    bullets->setFont(UIFont::systemFontOfSize(20));
    bullets->setText(field->displayedText());
    window->addSubview(bullets);
    auto plain = bullets->snapshotImage();
    ASSERT_TRUE(secure && plain);
    // Both snapshots are compared over the secure image's size; the fields share a frame, so the
    // sizes are expected to match.
    const int width = int(secure->size().width * secure->scale()), height = int(secure->size().height * secure->scale());
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) differing += pixelAt(*secure, x, y) != pixelAt(*plain, x, y);
    // Zero differing pixels means secure entry draws exactly what the masked string would.
    EXPECT_EQ(differing, 0);

    // And it differs from the text drawn in the clear.
    field->setSecureTextEntry(false);
    auto clear = field->snapshotImage();
    differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) differing += pixelAt(*secure, x, y) != pixelAt(*clear, x, y);
    // Showing the real text changes at least one pixel.
    EXPECT_GT(differing, 0);
}

TEST_F(UITextFieldTest, ForcedEndOfEditingLeavesNoStaleEditingState) {
    ASSERT_TRUE(field->becomeFirstResponder());
    delegate->allowEnd = false;
    // Without force, the delegate's refusal stands and endEditing reports failure.
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(field->isEditing());
    // With force, editing ends even though shouldEnd still says no.
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(field->isEditing());
    field->insertText("9");
    // Once editing has ended, typed text is dropped.
    EXPECT_EQ(field->text(), "") << "typing reaches only the field that is editing";
    delegate->allowEnd = true;
}

namespace {

// Moves the focus to the next field on return, as the account forms do.
class NextOnReturn : public UITextFieldDelegate {
public:
    // Must be set before any field calls the delegate, since each callback writes through it.
    std::vector<std::string>* log = nullptr;
    std::shared_ptr<UITextField> first, second;
    // Any field other than first is named "second".
    std::string nameOf(UITextField& f) const { return &f == first.get() ? "first" : "second"; }
    bool textFieldShouldBeginEditing(UITextField& f) override { return log->push_back(nameOf(f) + ".shouldBegin"), true; }
    void textFieldDidBeginEditing(UITextField& f) override { log->push_back(nameOf(f) + ".didBegin"); }
    bool textFieldShouldEndEditing(UITextField& f) override { return log->push_back(nameOf(f) + ".shouldEnd"), true; }
    void textFieldDidEndEditing(UITextField& f) override { log->push_back(nameOf(f) + ".didEnd"); }
    bool textFieldShouldReturn(UITextField& f) override {
        log->push_back(nameOf(f) + ".shouldReturn");
        // Moves the focus while still inside the first field's return handling.
        if (&f == first.get()) second->becomeFirstResponder();
        return true;
    }
};

}  // namespace

TEST_F(UITextFieldTest, ReturnMovesTheFocusToTheNextFieldWithTheKeyboardStayingUp) {
    std::vector<std::string> log;
    auto next = std::make_shared<NextOnReturn>();
    next->log = &log;
    next->first = field;
    next->second = std::make_shared<UITextField>(CGRectMake(100, 150, 300, 31));
    window->addSubview(next->second);
    field->setDelegate(next);
    next->second->setDelegate(next);
    ASSERT_TRUE(field->becomeFirstResponder());
    settle();
    int keyboardHides = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIKeyboardWillHideNotification, nullptr, nullptr, [&](const NSNotification&) { ++keyboardHides; });
    log.clear();
    field->insertText("\n");
    // Second is asked to begin before first is asked to end. First then finishes ending before
    // second's didBegin runs.
    EXPECT_EQ(log, (std::vector<std::string>{"first.shouldReturn", "second.shouldBegin", "first.shouldEnd",
                                             "first.didEnd", "second.didBegin"}));
    EXPECT_TRUE(next->second->isEditing());
    EXPECT_FALSE(field->isEditing());
    settle();
    // Handing the focus straight to another field never starts a keyboard hide.
    EXPECT_EQ(keyboardHides, 0);
    EXPECT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
}
