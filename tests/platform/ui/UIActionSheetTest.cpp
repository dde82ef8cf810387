/*
 * Checks how an action sheet numbers its buttons and tells its delegate about presenting, clicking
 * and dismissing. A recording delegate appends each callback as a line of text, so each test
 * compares the whole sequence. The fixture supplies a key window, an anchor view near its top
 * right, and a tap helper that sends a began touch and then an ended one. Animated presentation
 * and dismissal finish only after settle(), while unanimated ones send both their will and did
 * callbacks at once. Rows are found from the bottom of the sheet, 44 points each, because the
 * title sits above them.
 */
#include "platform/ui/UIActionSheet.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/ui/UIBarButtonItem.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

class RecordingSheetDelegate : public UIActionSheetDelegate {
public:
    void actionSheetClickedButtonAtIndex(UIActionSheet&, long index) override {
        log.push_back("clicked " + std::to_string(index));
    }
    void willPresentActionSheet(UIActionSheet&) override { log.push_back("willPresent"); }
    void didPresentActionSheet(UIActionSheet&) override { log.push_back("didPresent"); }
    void actionSheetWillDismissWithButtonIndex(UIActionSheet&, long index) override {
        log.push_back("willDismiss " + std::to_string(index));
    }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet&, long index) override {
        log.push_back("didDismiss " + std::to_string(index));
    }
    std::vector<std::string> log;
};

class UIActionSheetTest : public UITestFixture {
protected:
    void SetUp() override {
        window = makeKeyWindow();
        anchor = std::make_shared<UIView>(CGRectMake(600, 40, 60, 44));
        window->addSubview(anchor);
    }
    // Each tap uses a new finger id, so its touches never share an id with an earlier tap.
    void tap(CGPoint point) {
        application->sendTouches({{finger, UITouchPhaseBegan, point}});
        application->sendTouches({{finger, UITouchPhaseEnded, point}});
        ++finger;
    }
    // The middle of the n-th drawn row (the title, when there is one, is above the rows).
    CGPoint rowOnScreen(const UIActionSheet& sheet, int row, int rows) {
        const CGRect b = sheet.bounds();
        // Rows fill the bottom of the sheet: for a 200-point-high sheet with two rows, top is 112
        // and row 0's middle is at y 134, before conversion to window coordinates.
        const CGFloat top = b.size.height - rows * 44;
        return sheet.convertPointToView(CGPointMake(b.size.width / 2, top + row * 44 + 22), nullptr);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> anchor;
    std::shared_ptr<RecordingSheetDelegate> delegate = std::make_shared<RecordingSheetDelegate>();
    uint64_t finger = 1;
};

// One row of the index table. An empty title means the sheet adds no button of that kind, and -1
// marks the missing index.
struct IndexCase {
    const char* name;
    std::string cancel;
    std::string destructive;
    std::vector<std::string> others;
    long expectedCancel;
    long expectedDestructive;
    long expectedFirstOther;
    long expectedCount;
};

}  // namespace

TEST_F(UIActionSheetTest, DestructiveComesFirstAndCancelLast) {
    // Destructive takes 0, the other titles follow in order, and cancel comes after them: with all
    // kinds, Delete is 0, Copy 1, Open 2 and Cancel 3.
    const std::array<IndexCase, 5> cases{{
        {"all kinds", "Cancel", "Delete", {"Copy", "Open"}, 3, 0, 1, 4},
        {"no destructive", "Cancel", "", {"Copy", "Open"}, 2, -1, 0, 3},
        {"no cancel", "", "Delete", {"Copy"}, -1, 0, 1, 2},
        {"cancel and destructive only", "Cancel", "Log out", {}, 1, 0, -1, 2},
        {"nothing", "", "", {}, -1, -1, -1, 0},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto sheet = std::make_shared<UIActionSheet>("title", delegate, row.cancel, row.destructive, row.others);
        EXPECT_EQ(sheet->cancelButtonIndex(), row.expectedCancel);
        EXPECT_EQ(sheet->destructiveButtonIndex(), row.expectedDestructive);
        EXPECT_EQ(sheet->firstOtherButtonIndex(), row.expectedFirstOther);
        EXPECT_EQ(sheet->numberOfButtons(), row.expectedCount);
        if (row.expectedCancel >= 0) {
            EXPECT_EQ(sheet->buttonTitleAtIndex(row.expectedCancel), row.cancel);
        }
        if (row.expectedDestructive >= 0) {
            EXPECT_EQ(sheet->buttonTitleAtIndex(row.expectedDestructive), row.destructive);
        }
    }

    // Added buttons take the next index; the indexes can be moved, but only onto buttons.
    auto sheet = std::make_shared<UIActionSheet>("", delegate, "Cancel", "", std::vector<std::string>{});
    // A button added later goes after the cancel button, which stays at 0 rather than moving to
    // the end.
    EXPECT_EQ(sheet->addButtonWithTitle("Open in browser"), 1);
    sheet->setDestructiveButtonIndex(1);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 1);
    // Once the only non-cancel button is made destructive, no other button remains, so the
    // first-other index becomes -1.
    EXPECT_EQ(sheet->firstOtherButtonIndex(), -1);
    sheet->setCancelButtonIndex(9);
    // An index past the two buttons does not keep the old cancel index of 0; it clears it to -1.
    EXPECT_EQ(sheet->cancelButtonIndex(), -1);
}

TEST_F(UIActionSheetTest, ATappedButtonTellsTheDelegateInThePlatformsOrder) {
    auto sheet = std::make_shared<UIActionSheet>("Logged in", delegate, "Cancel", "Log out", std::vector<std::string>{"Help"});
    sheet->showFromRect(anchor->bounds(), anchor, true);
    EXPECT_TRUE(sheet->isVisible());
    // The animated presentation sends willPresent at once and holds didPresent until settle() lets
    // it finish.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent"}));
    settle();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent"}));

    // On the tablet the cancel button is not drawn: two rows, "Log out" first.
    tap(rowOnScreen(*sheet, 0, 2));
    // The click and willDismiss arrive as the touch ends, both with index 0, the destructive 'Log
    // out'; didDismiss waits for the dismissal to settle.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent", "clicked 0", "willDismiss 0"}));
    settle();
    EXPECT_EQ(delegate->log.back(), "didDismiss 0");
    EXPECT_FALSE(sheet->isVisible());
    // After dismissal the sheet is no longer in any window.
    EXPECT_EQ(sheet->window(), nullptr);
}

TEST_F(UIActionSheetTest, ATouchOutsideIsTheCancelChoice) {
    auto sheet = std::make_shared<UIActionSheet>("", delegate, "Cancel", "", std::vector<std::string>{"Open", "Copy"});
    sheet->showInView(window);
    settle();
    delegate->log.clear();
    // The point (20, 1000) lies outside the sheet, and the touch is reported as a click on cancel,
    // which is index 2 after Open and Copy.
    tap(CGPointMake(20, 1000));
    settle();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"clicked 2", "willDismiss 2", "didDismiss 2"}));
}

TEST_F(UIActionSheetTest, DismissingInCodeSendsNoClick) {
    auto sheet = std::make_shared<UIActionSheet>("", delegate, "Cancel", "", std::vector<std::string>{"Open"});
    sheet->showFromRect(anchor->bounds(), anchor, false);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent"}));
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    // Without animation every callback comes at once. Dismissing in code skips the click and sends
    // only the two dismiss callbacks, with cancel's index 1.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent", "willDismiss 1", "didDismiss 1"}));
}

TEST_F(UIActionSheetTest, AShownSheetKeepsItselfAliveUntilDismissed) {
    std::weak_ptr<UIActionSheet> weak;
    {
        auto sheet = std::make_shared<UIActionSheet>("", delegate, "", "", std::vector<std::string>{"Open"});
        sheet->showFromRect(anchor->bounds(), anchor, false);
        weak = sheet;
    }
    // The test holds only a weak pointer here, so the sheet is alive only because it is still held
    // elsewhere while shown.
    ASSERT_NE(weak.lock(), nullptr);
    // The locked pointer is a temporary released at the end of this statement, so it does not keep
    // the sheet alive for the check below.
    weak.lock()->clickButtonAtIndex(0);
    settle();
    // Once the dismissal settles, nothing holds the sheet any more.
    EXPECT_EQ(weak.lock(), nullptr);
    EXPECT_EQ(delegate->log.back(), "didDismiss 0");
}

TEST_F(UIActionSheetTest, ShownFromABarButtonItemItPointsAtTheItem) {
    auto bar = std::make_shared<UIView>(CGRectMake(0, 20, 768, 44));
    window->addSubview(bar);
    auto item = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAction);
    auto itemView = item->barView();
    // The item's view sits at x 700 inside a bar whose bottom edge is at y 64 in the window.
    itemView->setFrame(CGRectMake(700, 0, 44, 44));
    bar->addSubview(itemView);
    auto sheet = std::make_shared<UIActionSheet>("", delegate, "Cancel", "", std::vector<std::string>{"Open in browser"});
    sheet->showFromBarButtonItem(item, false);
    ASSERT_TRUE(sheet->isVisible());
    const CGRect shown = sheet->convertRectToView(sheet->bounds(), nullptr);
    // The sheet hangs below the bar's bottom edge at 64 and stays within the 768 points the bar
    // spans.
    EXPECT_GT(shown.origin.y, 64);
    EXPECT_LE(CGRectGetMaxX(shown), 768);
    // There is one row because the cancel button is not drawn here, as on the tablet above; row 0
    // is 'Open in browser'.
    tap(rowOnScreen(*sheet, 0, 1));
    settle();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent", "clicked 0", "willDismiss 0",
                                                       "didDismiss 0"}));
}
