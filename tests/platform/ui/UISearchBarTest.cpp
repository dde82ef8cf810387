/*
 * Tests that a search bar passes editing events from its embedded text field to its delegate.
 * Filter shows the Cancel button when editing begins and hides it when editing ends, and it
 * resigns first responder on search and on cancel, so each of those entries is followed by
 * shouldEnd. The second half taps the Cancel button's centre through the application's touch path
 * to check that cancelling keeps the typed text.
 */
#include "platform/ui/UISearchBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/UIButton.h"
#include "platform/ui/UITextField.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// Shows Cancel while editing and logs what it hears, as a filtering list does.
class Filter : public UISearchBarDelegate {
public:
    std::vector<std::string> log;
    bool searchBarShouldBeginEditing(UISearchBar& bar) override {
        // Because the button is shown from inside shouldBegin, showsCancelButton is already true
        // when becomeFirstResponder returns.
        bar.setShowsCancelButton(true);
        log.push_back("shouldBegin");
        return true;
    }
    bool searchBarShouldEndEditing(UISearchBar& bar) override {
        bar.setShowsCancelButton(false);
        log.push_back("shouldEnd");
        return true;
    }
    void searchBarTextDidChange(UISearchBar&, const std::string& text) override { log.push_back("text " + text); }
    void searchBarSearchButtonClicked(UISearchBar& bar) override {
        log.push_back("search");
        // Resigning from inside the callback is what puts shouldEnd right after search in the log.
        bar.resignFirstResponder();
    }
    void searchBarCancelButtonClicked(UISearchBar& bar) override {
        log.push_back("cancel");
        bar.resignFirstResponder();
    }
};

class UISearchBarTest : public UITestFixture {};

}  // namespace

TEST_F(UISearchBarTest, EditingReportsThroughTheBarsDelegate) {
    auto window = makeKeyWindow();
    auto bar = std::make_shared<UISearchBar>(CGRectMake(0, 0, 400, 44));
    window->addSubview(bar);
    auto filter = std::make_shared<Filter>();
    bar->setDelegate(filter);

    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_TRUE(bar->showsCancelButton());
    // Layout must run after the Cancel button is shown, so the frames compared below reflect it.
    bar->layoutIfNeeded();
    EXPECT_LT(CGRectGetMaxX(bar->searchField()->frame()), bar->cancelButton()->frame().origin.x);
    bar->searchField()->insertText("ph");
    bar->searchField()->insertText("o");
    EXPECT_EQ(bar->text(), "pho");
    // A newline triggers search rather than adding to the text: the log has no third text entry,
    // and text() stays "pho".
    bar->searchField()->insertText("\n");
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_FALSE(bar->showsCancelButton());
    EXPECT_EQ(filter->log, (std::vector<std::string>{"shouldBegin", "text ph", "text pho", "search", "shouldEnd"}));

    filter->log.clear();
    ASSERT_TRUE(bar->becomeFirstResponder());
    bar->layoutIfNeeded();
    const CGRect cancel = bar->cancelButton()->frame();
    // The Cancel button's frame is in bar coordinates, so its centre is converted to window
    // coordinates before the touches are sent.
    const CGPoint p = bar->convertPointToView(CGPointMake(CGRectGetMidX(cancel), CGRectGetMidY(cancel)), nullptr);
    application->sendTouches({{1, UITouchPhaseBegan, p}});
    application->sendTouches({{1, UITouchPhaseEnded, p}});
    EXPECT_EQ(filter->log, (std::vector<std::string>{"shouldBegin", "cancel", "shouldEnd"}));
    EXPECT_EQ(bar->text(), "pho") << "cancel leaves the text";
}
