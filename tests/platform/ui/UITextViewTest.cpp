/*
 * Tests a UITextView in a key window by logging each editing event as a string in one list. A
 * LoggingDelegate records its own callbacks, and an observer for the view's text-change
 * notification appends "notification" to the same list, so tests can check the exact interleaving.
 * A delegate length limit lets a test veto edits. Teardown ends editing before the base fixture
 * runs.
 */
#include "platform/ui/UITextView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIFont.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

class LoggingDelegate : public UITextViewDelegate {
public:
    std::vector<std::string> log;
    std::size_t maxLength = 1000;
    bool textViewShouldBeginEditing(UITextView&) override { return log.push_back("shouldBegin"), true; }
    void textViewDidBeginEditing(UITextView&) override { log.push_back("didBegin"); }
    bool textViewShouldEndEditing(UITextView&) override { return log.push_back("shouldEnd"), true; }
    void textViewDidEndEditing(UITextView&) override { log.push_back("didEnd"); }
    bool textViewShouldChangeTextInRange(UITextView& view, NSRange range, const std::string& text) override {
        log.push_back("shouldChange '" + text + "'");
        // The edit is allowed only if the new length fits maxLength: current length, minus the
        // replaced span, plus the inserted text. For "ab\nc" with an empty range and "d", 4 - 0 +
        // 1 = 5 exceeds 4, so the edit is refused.
        return view.text().size() - range.length + text.size() <= maxLength;
    }
    void textViewDidChange(UITextView&) override { log.push_back("didChange"); }
    void textViewDidChangeSelection(UITextView&) override { log.push_back("didChangeSelection"); }
};

class UITextViewTest : public UITestFixture {
protected:
    void SetUp() override {
        window = makeKeyWindow();
        view = std::make_shared<UITextView>(CGRectMake(50, 50, 200, 60));
        window->addSubview(view);
        delegate = std::make_shared<LoggingDelegate>();
        view->setDelegate(delegate);
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            UITextViewTextDidChangeNotification, view, nullptr,
            [this](const NSNotification&) { delegate->log.push_back("notification"); });
    }
    void TearDown() override {
        // Passing true makes the view resign even if its delegate would object, so the text view
        // does not stay first responder past the test.
        window->endEditing(true);
        UITestFixture::TearDown();
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITextView> view;
    std::shared_ptr<LoggingDelegate> delegate;
    NSNotificationToken token;
};

}  // namespace

TEST_F(UITextViewTest, TypingGoesThroughTheDelegateAndReturnBreaksTheLine) {
    ASSERT_TRUE(view->becomeFirstResponder());
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldBegin", "didBegin"}));
    delegate->log.clear();
    view->insertText("ab");
    view->insertText("\n");
    view->insertText("c");
    EXPECT_EQ(view->text(), "ab\nc");
    EXPECT_EQ(delegate->log.front(), "shouldChange 'ab'");
    EXPECT_EQ((std::vector<std::string>(delegate->log.begin() + 1, delegate->log.begin() + 4)),
              (std::vector<std::string>{"didChangeSelection", "notification", "didChange"}));

    delegate->maxLength = 4;
    delegate->log.clear();
    view->insertText("d");
    EXPECT_EQ(view->text(), "ab\nc") << "vetoed";
    // A vetoed edit logs only the query: no selection change, notification or didChange follows.
    EXPECT_EQ(delegate->log, std::vector<std::string>{"shouldChange 'd'"});
    // Deleting shrinks the text, so the length rule still passes: 4 - 1 + 0 = 3 fits within 4.
    view->deleteBackward();
    EXPECT_EQ(view->text(), "ab\n");
    EXPECT_TRUE(view->resignFirstResponder());
    EXPECT_EQ(delegate->log.back(), "didEnd");
}

TEST_F(UITextViewTest, NotEditableRefusesFocusAndScrollingFollowsTheInsertionPoint) {
    view->setEditable(false);
    EXPECT_FALSE(view->becomeFirstResponder());
    view->setEditable(true);
    view->setDelegate(nullptr);
    view->setFont(UIFont::systemFontOfSize(14));
    ASSERT_TRUE(view->becomeFirstResponder());
    for (int i = 0; i < 8; ++i) view->insertText("line\n");
    EXPECT_GT(view->contentSize().height, view->bounds().size.height);
    EXPECT_GT(view->contentOffset().y, 0) << "the caret stays in sight";
    EXPECT_LE(view->contentOffset().y, view->contentSize().height - view->bounds().size.height);
    // A negative offset is clamped back to 0 rather than scrolling above the content.
    view->setContentOffset(CGPointMake(0, -20));
    EXPECT_EQ(view->contentOffset().y, 0);
}
