// Blocks on controls, bar button items, gesture recognizers and alert views.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "networking/blocks/BDDynamicUIAlertViewDelegate.h"
#include "networking/blocks/MFComposeViewController+BlockExtras.h"
#include "networking/blocks/UIActionSheet+BlockExtras.h"
#include "networking/blocks/UIAlertView+BlockExtras.h"
#include "networking/blocks/UIBarButtonItem+BlockExtras.h"
#include "networking/blocks/UIControl+BlockExtras.h"
#include "networking/blocks/UIGestureRecognizer+BlockExtras.h"
#include "networking/blocks/UIPopoverController+BlockExtras.h"
#include "networking/blocks/UIView+BlockExtras.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "platform/ui/UIViewController.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// A tap recognizer whose gesture the test ends by hand.
class HandTap final : public UITapGestureRecognizer {
public:
    // Moves the recognizer straight to Ended without delivering any touches. The gesture test
    // expects that state change alone to run the block handler and to pass it Ended.
    void recognize() { setState(UIGestureRecognizerStateEnded); }
};

// Records each click in a log that it borrows but does not own, so the vector must outlive every
// call. The test uses the log to see where the delegate's call falls relative to the button's
// block handler.
class ClickLoggingDelegate final : public UIAlertViewDelegate {
public:
    explicit ClickLoggingDelegate(std::vector<std::string>* log) : log_(log) {}
    void alertViewClickedButtonAtIndex(UIAlertView&, long index) override {
        log_->push_back("delegate clicked " + std::to_string(index));
    }

private:
    std::vector<std::string>* log_;
};

// Gives a fixed answer chosen at construction and logs each time it is asked. The popover table
// uses this to check the combined answer and whether, and in which order, the delegate was
// consulted.
class AnsweringPopoverDelegate final : public UIPopoverControllerDelegate {
public:
    AnsweringPopoverDelegate(std::vector<std::string>* log, bool answer) : log_(log), answer_(answer) {}
    bool popoverControllerShouldDismissPopover(UIPopoverController&) override {
        log_->push_back("delegate should");
        return answer_;
    }

private:
    std::vector<std::string>* log_;
    bool answer_;
};

// Logs clicks and cancels into the same borrowed log as the sheet's block handlers, so the
// expected log can show each delegate entry just before the matching block's entry.
class SheetLoggingDelegate final : public UIActionSheetDelegate {
public:
    explicit SheetLoggingDelegate(std::vector<std::string>* log) : log_(log) {}
    void actionSheetClickedButtonAtIndex(UIActionSheet&, long index) override {
        log_->push_back("delegate clicked " + std::to_string(index));
    }
    void actionSheetCancel(UIActionSheet&) override { log_->push_back("delegate cancel"); }

private:
    std::vector<std::string>* log_;
};

// Only counts its calls and never dismisses the composer, which lets the test see the composer
// still presented after the result arrives.
class KeepingMailDelegate final : public MFMailComposeViewControllerDelegate {
public:
    void mailComposeController(MFMailComposeViewController&, MFMailComposeResult, const std::shared_ptr<NSError>&) override {
        ++calls;
    }
    int calls = 0;
};

class UIBlockExtrasTest : public UITestFixture {};

}  // namespace

// Registers two handlers on exactly TouchUpInside and one on TouchUpInside or TouchDown, and one
// TouchUpInside send fires each of them once. Removal and the has-query go by the mask a handler
// was registered with, not by overlap. So after TouchUpInside is removed, the combined-mask
// handler keeps firing: other reaches 3 after three sends, while first and second stop at 2 each.
TEST_F(UIBlockExtrasTest, ControlHandlersFireOncePerEventAndGoByTheirExactMask) {
    auto button = std::make_shared<UIButton>();
    int first = 0, second = 0, other = 0;
    // The block receives the control itself as its sender.
    UIControlBlockExtras::addEventHandler(*button, [&](const std::shared_ptr<NSObject>& sender) {
        EXPECT_EQ(sender.get(), button.get());
        ++first;
    }, UIControlEventTouchUpInside);
    UIControlBlockExtras::addEventHandler(*button, [&](const auto&) { ++second; }, UIControlEventTouchUpInside);
    UIControlBlockExtras::addEventHandler(*button, [&](const auto&) { ++other; },
                                          static_cast<UIControlEvents>(UIControlEventTouchUpInside |
                                                                       UIControlEventTouchDown));
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(other, 1);

    // This is true because of the two handlers registered on exactly TouchUpInside. ValueChanged
    // has no handler, so the next removal finds nothing to drop.
    EXPECT_TRUE(UIControlBlockExtras::hasEventHandlersForControlEvents(*button, UIControlEventTouchUpInside));
    EXPECT_FALSE(UIControlBlockExtras::hasEventHandlersForControlEvents(*button, UIControlEventValueChanged));
    UIControlBlockExtras::removeEventHandlersForControlEvents(*button, UIControlEventValueChanged);  // removes neither
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // There have been two sends so far, with first and second at 2 each. A total of 4 shows that
    // neither was removed.
    EXPECT_EQ(first + second, 4);

    UIControlBlockExtras::removeEventHandlersForControlEvents(*button, UIControlEventTouchUpInside);
    // This is false even though the combined-mask handler still answers TouchUpInside, as the next
    // send shows. The query looks at registered masks, not at which handlers would fire.
    EXPECT_FALSE(UIControlBlockExtras::hasEventHandlersForControlEvents(*button, UIControlEventTouchUpInside));
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(first + second, 4);
    EXPECT_EQ(other, 3);  // the overlapping mask's handler stays
}

// The item's block receives the item itself. The titled factory and the system-item factory both
// install a block that runs once per sent action.
TEST_F(UIBlockExtrasTest, BarButtonItemsCallTheirBlockWithThemselvesOncePerTap) {
    int calls = 0;
    UIBarButtonItem* seen = nullptr;
    auto item = UIBarButtonItemBlockExtras::itemWithTitle("Share", UIBarButtonItemStyleBordered,
                                                          [&](UIBarButtonItem& sender) {
                                                              ++calls;
                                                              seen = &sender;
                                                          });
    EXPECT_TRUE(UIBarButtonItemBlockExtras::handler(*item));
    // sendAction is expected to report true for an item that carries a block.
    EXPECT_TRUE(item->sendAction());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, item.get());
    auto system = UIBarButtonItemBlockExtras::itemWithBarButtonSystemItem(UIBarButtonSystemItemDone,
                                                                          [&](UIBarButtonItem&) { ++calls; });
    system->sendAction();
    EXPECT_EQ(calls, 2);
}

// With no delay, the handler runs inside the state change itself. With a delay of 0.5, it runs
// only after virtual time passes and the main queue delivers it. cancel drops a call that is still
// waiting.
TEST_F(UIBlockExtrasTest, GestureHandlersRunAtOnceOrAfterTheirDelayAndCancel) {
    int calls = 0;
    UIGestureRecognizerState seenState = UIGestureRecognizerStatePossible;
    auto now = UIGestureRecognizerBlockExtras::recognizerWithHandler<HandTap>(
        [&](UIGestureRecognizer&, UIGestureRecognizerState state, CGPoint) {
            ++calls;
            seenState = state;
        });
    // The count is checked right away, with no settle, so the undelayed handler must have run
    // synchronously.
    now->recognize();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenState, UIGestureRecognizerStateEnded);

    int delayedCalls = 0;
    auto delayed = UIGestureRecognizerBlockExtras::recognizerWithHandler<HandTap>(
        [&](UIGestureRecognizer&, UIGestureRecognizerState, CGPoint) { ++delayedCalls; }, 0.5);
    EXPECT_DOUBLE_EQ(UIGestureRecognizerBlockExtras::handlerDelay(*delayed), 0.5);
    delayed->recognize();
    // Still zero, because no virtual time has passed yet and the 0.5 second delay has not elapsed.
    EXPECT_EQ(delayedCalls, 0);
    settle();  // two seconds of virtual time
    // The timer thread hands the due block to the main queue: let it arrive.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return delayedCalls == 1; }));

    delayed->recognize();
    // Cancelled before any time passes, so this recognition's pending call never runs and the
    // count stays at 1 even after settling.
    UIGestureRecognizerBlockExtras::cancel(*delayed);
    settle();
    EXPECT_EQ(delayedCalls, 1);

    UIGestureRecognizerBlockExtras::setHandlerDelay(*delayed, 0);
    EXPECT_EQ(UIGestureRecognizerBlockExtras::handlerDelay(*delayed), 0);
}

// The delegate set before the blocks stays the alert's visible delegate while a proxy sits in
// front of it. One click reaches the delegate first, then the button's block, then the did-dismiss
// block.
TEST_F(UIBlockExtrasTest, AnAlertsButtonHandlerRunsAfterItsDelegateThroughTheProxy) {
    auto window = makeKeyWindow();
    std::vector<std::string> log;
    auto alert = UIAlertViewBlockExtras::alertViewWithTitle("Title", "Message");
    auto delegate = std::make_shared<ClickLoggingDelegate>(&log);
    alert->setDelegate(delegate);
    // delegate() returns the test's own object, not the proxy that wraps it.
    EXPECT_EQ(alert->delegate(), delegate);
    UIAlertViewBlockExtras::addButtonWithTitle(*alert, "Zero", [&] { log.push_back("handler 0"); });
    // addButtonWithTitle returns the new button's index. The expected log shows it as 1, after
    // Zero at index 0.
    const long one = UIAlertViewBlockExtras::addButtonWithTitle(*alert, "One", [&] { log.push_back("handler 1"); });
    UIAlertViewBlockExtras::setDidDismissBlock(*alert, [&](UIAlertView*, long index) {
        log.push_back("did dismiss " + std::to_string(index));
    });
    alert->show();
    settle();
    alert->clickButtonAtIndex(one);
    settle();
    EXPECT_EQ(log, (std::vector<std::string>{"delegate clicked 1", "handler 1", "did dismiss 1"}));
}

// Calling setCancelBlock on an alert with no cancel button adds one titled Cancel, and a second
// call only replaces its handler. An alert shown with an empty cancel title and no other titles
// gets a single Dismiss button. The proxy answers yes to enabling the first other button until a
// block says otherwise.
TEST_F(UIBlockExtrasTest, AlertCancelBlocksDismissTitlesAndTheEnableAnswer) {
    auto window = makeKeyWindow();
    auto plain = UIAlertViewBlockExtras::alertViewWithTitle("No cancel yet");
    int cancels = 0;
    UIAlertViewBlockExtras::setCancelBlock(*plain, [&] { ++cancels; });
    // The single button was added by setCancelBlock, since the alert was created with only a
    // title.
    ASSERT_EQ(plain->numberOfButtons(), 1);
    EXPECT_EQ(plain->buttonTitleAtIndex(plain->cancelButtonIndex()), "Cancel");
    UIAlertViewBlockExtras::setCancelBlock(*plain, [&] { cancels += 10; });
    EXPECT_EQ(plain->numberOfButtons(), 1);  // only the handler is replaced
    plain->show();
    settle();
    plain->cancel();  // the system's cancel runs the cancel button's handler
    settle();
    // The total is 10 rather than 11 because the second setCancelBlock replaced the first block
    // instead of adding to it.
    EXPECT_EQ(cancels, 10);

    // -2 matches no button index, so a dismissal that never arrives cannot pass for index 0.
    long dismissedWith = -2;
    // The message and cancel title are empty and there are no other titles. The alert still gets
    // one button, titled Dismiss, and its index is passed to the block.
    auto shown = UIAlertViewBlockExtras::showAlertViewWithTitle("Hello", "", "", {},
                                                                [&](UIAlertView*, long index) { dismissedWith = index; });
    ASSERT_EQ(shown->numberOfButtons(), 1);
    EXPECT_EQ(shown->buttonTitleAtIndex(0), "Dismiss");
    settle();
    shown->clickButtonAtIndex(0);
    settle();
    EXPECT_EQ(dismissedWith, 0);

    // The alert's delegate slot holds a BDDynamicUIAlertViewDelegate proxy, which the test calls
    // directly to read its answer.
    auto proxy = std::dynamic_pointer_cast<BDDynamicUIAlertViewDelegate>(shown->delegateSlot().proxy());
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->alertViewShouldEnableFirstOtherButton(*shown));  // neither delegate nor block: YES
    UIAlertViewBlockExtras::setShouldEnableFirstOtherButtonBlock(*shown, [](UIAlertView*) { return false; });
    EXPECT_FALSE(proxy->alertViewShouldEnableFirstOtherButton(*shown));
}

// The double-tap block fires on one tap of two fingers. A single tap fires only the first
// whenTapped block: the second waits for the first to fail, and because the first succeeds, the
// second fails. Subviews are then visited in the order they were added.
TEST_F(UIBlockExtrasTest, ViewTapBlocksFireOncePerTapAndAnEqualSecondOneWaitsForTheFirst) {
    auto window = makeKeyWindow();
    // The view covers window points 100 to 300 on each axis, so every touch sent below lands on
    // it.
    auto view = std::make_shared<UIView>(CGRectMake(100, 100, 200, 200));
    window->addSubview(view);
    int twoFingers = 0, single = 0;
    UIViewBlockExtras::whenDoubleTapped(*view, [&] { ++twoFingers; });
    UIViewBlockExtras::whenTapped(*view, [&] { ++single; });
    UIViewBlockExtras::whenTapped(*view, [&] { single += 100; });  // waits for the first to fail
    ASSERT_EQ(view->gestureRecognizers().size(), 3u);

    // Both touches begin in one batch and end in one batch, which makes a single two-finger tap.
    application->sendTouches({{1, UITouchPhaseBegan, CGPointMake(150, 150)}, {2, UITouchPhaseBegan, CGPointMake(170, 150)}});
    application->sendTouches({{1, UITouchPhaseEnded, CGPointMake(150, 150)}, {2, UITouchPhaseEnded, CGPointMake(170, 150)}});
    settle();
    EXPECT_EQ(twoFingers, 1);  // one tap of two fingers

    // A one-finger tap does not satisfy the two-finger recognizer, so that count stays at 1.
    application->sendTouches({{3, UITouchPhaseBegan, CGPointMake(150, 150)}});
    application->sendTouches({{3, UITouchPhaseEnded, CGPointMake(150, 150)}});
    settle();
    EXPECT_EQ(single, 1);  // the first tap block won; the second waited and then failed
    EXPECT_EQ(twoFingers, 1);

    std::vector<UIView*> seen;
    auto a = std::make_shared<UIView>();
    auto b = std::make_shared<UIView>();
    view->addSubview(a);
    view->addSubview(b);
    // eachSubview visits the subviews in the order they were added: a, then b.
    UIViewBlockExtras::eachSubview(*view, [&](const std::shared_ptr<UIView>& subview) { seen.push_back(subview.get()); });
    EXPECT_EQ(seen, (std::vector<UIView*>{a.get(), b.get()}));
}

// The inner view sits at 50,50 inside the outer view at 100,100, so it covers window points 150 to
// 250, and touches at (200,200) and (205,200) land on it. Its down, move and up blocks each log
// their phase. The outer view's down block logs the same down first, because the inner view passes
// the touches on before its own block runs.
TEST_F(UIBlockExtrasTest, TouchBlocksFollowEachPhaseAfterTheTouchesArePassedOn) {
    auto window = makeKeyWindow();
    auto outer = std::make_shared<UIView>(CGRectMake(100, 100, 300, 300));
    auto inner = std::make_shared<UIView>(CGRectMake(50, 50, 100, 100));
    window->addSubview(outer);
    outer->addSubview(inner);
    std::vector<std::string> log;
    UIViewBlockExtras::setOnTouchDownBlock(*inner, [&](const UITouchSet& touches, UIEvent*) {
        log.push_back("inner down " + std::to_string(touches.size()));
    });
    UIViewBlockExtras::setOnTouchMoveBlock(*inner, [&](const UITouchSet&, UIEvent*) { log.push_back("inner move"); });
    UIViewBlockExtras::setOnTouchUpBlock(*inner, [&](const UITouchSet&, UIEvent*) { log.push_back("inner up"); });
    // The superview hears the touches its subview passed on, before the subview's block runs.
    UIViewBlockExtras::setOnTouchDownBlock(*outer, [&](const UITouchSet&, UIEvent*) { log.push_back("outer down"); });
    // Only the inner view has an up block, so the outer view's read-back is empty.
    EXPECT_TRUE(UIViewBlockExtras::onTouchUpBlock(*inner));
    EXPECT_FALSE(UIViewBlockExtras::onTouchUpBlock(*outer));

    application->sendTouches({{1, UITouchPhaseBegan, CGPointMake(200, 200)}});
    application->sendTouches({{1, UITouchPhaseMoved, CGPointMake(205, 200)}});
    application->sendTouches({{1, UITouchPhaseEnded, CGPointMake(205, 200)}});
    settle();
    // The outer view logs only its down entry, since it has no move or up block.
    EXPECT_EQ(log, (std::vector<std::string>{"outer down", "inner down 1", "inner move", "inner up"}));

    // A removed block leaves the view as it was.
    UIViewBlockExtras::setOnTouchDownBlock(*inner, nullptr);
    log.clear();
    application->sendTouches({{2, UITouchPhaseBegan, CGPointMake(200, 200)}});
    application->sendTouches({{2, UITouchPhaseEnded, CGPointMake(200, 200)}});
    settle();
    // The outer view still logs its down: with the inner down block gone, the touch still reaches
    // the superview. The inner up block is untouched.
    EXPECT_EQ(log, (std::vector<std::string>{"outer down", "inner up"}));
}

// The popover may dismiss only if every answer present is yes, and a missing delegate or block
// counts as yes. The delegate is asked first, and the block is still asked after a delegate says
// no, so neither answer cuts the other short.
TEST_F(UIBlockExtrasTest, APopoversDismissalAnswerIsTheDelegatesAndTheBlocks) {
    // An empty optional means that side is not installed at all; a value is the answer it gives.
    struct Row {
        const char* name;
        std::optional<bool> delegate;
        std::optional<bool> block;
        bool expected;
    };
    const std::array<Row, 5> rows{{
        {"nobody: yes", std::nullopt, std::nullopt, true},
        {"block alone: no", std::nullopt, false, false},
        {"delegate no beats block yes", false, true, false},
        {"block no beats delegate yes", true, false, false},
        {"both yes", true, true, true},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> log;
        // Each row gets a fresh popover, so no delegate or block carries over from an earlier row.
        auto popover = std::make_shared<UIPopoverController>(std::make_shared<UIViewController>());
        std::shared_ptr<AnsweringPopoverDelegate> delegate;
        if (row.delegate) delegate = std::make_shared<AnsweringPopoverDelegate>(&log, *row.delegate);
        popover->setDelegate(delegate);
        if (row.block) {
            const bool answer = *row.block;
            // The log is captured by reference and the answer by value, so the block keeps this
            // row's answer.
            UIPopoverControllerBlockExtras::setShouldDismissBlock(*popover, [&log, answer](UIPopoverController*) {
                log.push_back("block should");
                return answer;
            });
        }
        // Set in every row, so even the row with neither a delegate nor a should-dismiss block has
        // a block installed before the slot's target is checked.
        UIPopoverControllerBlockExtras::setDidDismissBlock(*popover, [](UIPopoverController*) {});
        // The target is the object the popover calls. Asking it directly gives the combined answer
        // without dismissing anything.
        auto target = popover->delegateSlot().target();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->popoverControllerShouldDismissPopover(*popover), row.expected);
        std::vector<std::string> expectedLog;
        if (row.delegate) expectedLog.push_back("delegate should");
        if (row.block) expectedLog.push_back("block should");
        EXPECT_EQ(log, expectedLog);
        // The popover still reports the test's delegate, or none, rather than the proxy.
        EXPECT_EQ(popover->delegate(), delegate);
    }
}

// Block handlers run right after the delegate's matching call. The destructive and cancel setters
// return the indexes the sheet then reports. With an empty title, setCancelButtonWithTitle adds no
// button when the device idiom is pad, but adds one when it is phone.
TEST_F(UIBlockExtrasTest, ActionSheetHandlersFollowTheDelegateAndTheCancelTitleDependsOnTheDevice) {
    std::vector<std::string> log;
    auto sheet = UIActionSheetBlockExtras::actionSheetWithTitle("Share");
    auto delegate = std::make_shared<SheetLoggingDelegate>(&log);
    sheet->setDelegate(delegate);
    EXPECT_EQ(sheet->delegate(), delegate);
    const long mail = UIActionSheetBlockExtras::addButtonWithTitle(*sheet, "Mail", [&] { log.push_back("mail"); });
    const long remove =
        UIActionSheetBlockExtras::setDestructiveButtonWithTitle(*sheet, "Remove", [&] { log.push_back("remove"); });
    EXPECT_EQ(sheet->destructiveButtonIndex(), remove);

    // On the pad an empty cancel title adds no button; the handler takes the current cancel index.
    const long buttonsBefore = sheet->numberOfButtons();
    // The idiom is a setting on the shared current device, and it is read at the moment the cancel
    // button is set.
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiomPad);
    UIActionSheetBlockExtras::setCancelButtonWithTitle(*sheet, "", [&] { log.push_back("cancel"); });
    EXPECT_EQ(sheet->numberOfButtons(), buttonsBefore);
    // On the phone it adds "Cancel".
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiomPhone);
    const long cancel = UIActionSheetBlockExtras::setCancelButtonWithTitle(*sheet, "", [&] { log.push_back("cancel"); });
    // Switching back to pad after the call does not remove the button that was added on phone.
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiomPad);
    EXPECT_EQ(sheet->numberOfButtons(), buttonsBefore + 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), cancel);

    auto target = sheet->delegateSlot().target();
    ASSERT_NE(target, nullptr);
    target->actionSheetClickedButtonAtIndex(*sheet, mail);
    target->actionSheetCancel(*sheet);
    // Each delegate entry comes just before the matching block entry. One cancel gives a single
    // cancel entry, even though two cancel handlers were set above.
    EXPECT_EQ(log, (std::vector<std::string>{"delegate clicked " + std::to_string(mail), "mail", "delegate cancel",
                                             "cancel"}));
    EXPECT_TRUE(UIActionSheetBlockExtras::cancelBlock(*sheet));
    // Passing nullptr clears the cancel block, which then reads back empty.
    UIActionSheetBlockExtras::setCancelBlock(*sheet, nullptr);
    EXPECT_FALSE(UIActionSheetBlockExtras::cancelBlock(*sheet));
}

// With only a completion block, the composer is dismissed after the block runs. Once a delegate is
// set, the block still runs but dismissal is left to the delegate, so the composer stays
// presented. The message composer behaves like the first case.
TEST_F(UIBlockExtrasTest, AComposerWithOnlyABlockIsDismissedAfterItAndADelegateKeepsItsOwn) {
    auto window = makeKeyWindow();
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);

    // Only a completion block: the block runs, then the composer goes.
    auto mail = std::make_shared<MFMailComposeViewController>();
    std::vector<long> results;
    MFMailComposeViewControllerBlockExtras::setCompletionBlock(
        *mail, [&](MFMailComposeViewController* sender, long result, NSError* error) {
            EXPECT_EQ(sender, mail.get());
            EXPECT_NE(error, nullptr);  // this machine cannot send mail: a failure with its error
            results.push_back(result);
        });
    // The composer is presented without animation and no user action follows; after settle it has
    // already ended with a failed result.
    root->presentViewController(mail, false);
    settle();
    EXPECT_EQ(results, std::vector<long>{MFMailComposeResultFailed});
    // Nothing is presented any more, because the composer was dismissed after its block ran.
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // A delegate that handles the end keeps the composer until it dismisses it.
    auto kept = std::make_shared<MFMailComposeViewController>();
    auto delegate = std::make_shared<KeepingMailDelegate>();
    kept->setMailComposeDelegate(delegate);
    int blockCalls = 0;
    MFMailComposeViewControllerBlockExtras::setCompletionBlock(*kept,
                                                               [&](MFMailComposeViewController*, long, NSError*) {
                                                                   ++blockCalls;
                                                               });
    root->presentViewController(kept, false);
    settle();
    // The delegate and the block each ran once, so setting a delegate does not silence the block.
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_EQ(blockCalls, 1);
    // Still presented, because the end went to a delegate that does not dismiss it.
    EXPECT_EQ(root->presentedViewController(), kept);
    // The test dismisses the composer itself so the root is free to present the message composer
    // next.
    root->dismissViewControllerAnimated(false);
    settle();

    auto message = std::make_shared<MFMessageComposeViewController>();
    std::vector<long> messageResults;
    MFMessageComposeViewControllerBlockExtras::setCompletionBlock(
        *message, [&](MFMessageComposeViewController*, long result) { messageResults.push_back(result); });
    root->presentViewController(message, false);
    settle();
    // The message composer's block also gets a failed result. With no delegate, the composer is
    // gone afterwards, as with the mail composer.
    EXPECT_EQ(messageResults, std::vector<long>{MessageComposeResultFailed});
    EXPECT_EQ(root->presentedViewController(), nullptr);
}
