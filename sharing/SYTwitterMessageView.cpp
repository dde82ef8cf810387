/*
 * Builds and runs the tweet composer. create() makes the view through the passkey constructor and
 * only then calls setUp(), because setUp() uses sharedFromThis and needs the object to be owned by
 * a shared_ptr already. setUp() lays out the text view, the toolbar and the counter, and registers
 * a keyboard observer that reaches keyboardWillShow through a weak pointer; that method resizes
 * the view and fits the text view and toolbar above the keyboard. Each text-view delegate event
 * goes to updateCounter. Cancel and Send go to the weakly held delegate, and Send picks the image
 * or message path by the item type.
 */
#include "sharing/SYTwitterMessageView.h"

#include <algorithm>

#include "platform/foundation/NSNotification.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIToolbar.h"
#include "platform/ui/UIViewController.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYGenericUtility.h"

namespace {

constexpr CGFloat kToolbarHeight = 44.0;

// Orientation comes from the status bar, not the device, so the layout follows the interface as
// drawn.
bool landscape() { return UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation()); }

// Reserves 20 points for a visible status bar and none when it is hidden.
CGFloat statusBarAllowance() { return UIApplication::sharedApplication()->isStatusBarHidden() ? 0.0 : 20.0; }

}  // namespace

std::shared_ptr<SYTwitterMessageView> SYTwitterMessageView::create(CGRect frame, const std::string& message, int type) {
    auto view = std::make_shared<SYTwitterMessageView>(Passkey{}, frame, type);
    view->setUp(message);
    return view;
}

SYTwitterMessageView::SYTwitterMessageView(Passkey, CGRect frame, int type) : UIView(frame), itemType_(type) {}

void SYTwitterMessageView::setUp(const std::string& message) {
    // The notification block captures a weak pointer, so the observer does not keep the composer
    // alive after its owner lets go.
    std::weak_ptr<SYTwitterMessageView> weak = sharedFromThis<SYTwitterMessageView>();
    keyboardObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIKeyboardWillShowNotification, nullptr, nullptr, [weak](const NSNotification& notification) {
            if (auto strong = weak.lock()) strong->keyboardWillShow(notification);
        });
    const CGRect bounds = this->bounds();
    // The text view fills the bounds less the toolbar, clamped at zero. A 320x480 frame gives a
    // 320x436 text view with the toolbar at y 436.
    messageTextView_ = std::make_shared<UITextView>(
        CGRectMake(0, 0, bounds.size.width, std::max<CGFloat>(0, bounds.size.height - kToolbarHeight)));
    messageTextView_->setText(message);
    messageTextView_->setBackgroundColor(UIColor::whiteColor());
    messageTextView_->setDelegate(sharedFromThis<SYTwitterMessageView>());
    addSubview(messageTextView_);

    tabBar_ = std::make_shared<UIToolbar>(
        CGRectMake(0, messageTextView_->frame().size.height, bounds.size.width, kToolbarHeight));
    tabBar_->setTintColor(SYCoreController::sharedInstance()->toolBarColor());
    tabBar_->setBarStyle(UIBarStyleBlackTranslucent);
    auto cancel = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel);
    cancel->setTarget(sharedFromThis<SYTwitterMessageView>(), "cancelClicked", &SYTwitterMessageView::cancelClicked);
    auto space = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFlexibleSpace);
    auto send = std::make_shared<UIBarButtonItem>(SYLocalizedString("Send"), UIBarButtonItemStyleDone);
    send->setTarget(sharedFromThis<SYTwitterMessageView>(), "sendClicked", &SYTwitterMessageView::sendClicked);
    tabBar_->setItems({cancel, space, send});
    addSubview(tabBar_);
    setBackgroundColor(UIColor::whiteColor());
    // The counter label is created here on first use; later placeCounter calls rely on it
    // existing. adjustView then replaces the frame passed to create().
    updateCounter();
    adjustView();
    messageTextView_->becomeFirstResponder();
}

void SYTwitterMessageView::didMoveToWindow() {
    UIView::didMoveToWindow();
    // window() is null when the view is taken off screen, and only an on-screen composer takes the
    // keyboard.
    if (window()) messageTextView_->becomeFirstResponder();
}

void SYTwitterMessageView::adjustView() {
    CGSize size;
    if (SYGenericUtility::isiPad()) {
        // An iPad form sheet has a fixed 540x620 size in both orientations; other iPad styles and
        // the phone take the full screen size, with width and height swapped in landscape.
        if (SYCoreController::sharedInstance()->presentationStyle() == UIModalPresentationFormSheet) size = {540, 620};
        else size = landscape() ? CGSize{1024, 768} : CGSize{768, 1024};
    } else {
        size = landscape() ? CGSize{480, 320} : CGSize{320, 480};
    }
    setFrame(CGRectMake(0, 0, size.width, size.height));
}

void SYTwitterMessageView::keyboardWillShow(const NSNotification& notification) {
    adjustView();
    CGFloat keyboard = 0;
    // If the notification carries no end frame, keyboard stays 0 and the text view takes the whole
    // height less the fixed allowances.
    if (auto end = NSValue::fromValue(notification.userInfo()[UIKeyboardFrameEndUserInfoKey])) {
        // The keyboard's depth: its shorter side, whichever way the frame is given.
        const CGRect frame = end->CGRectValue();
        keyboard = std::min(frame.size.width, frame.size.height);
    }
    const CGFloat status = statusBarAllowance();
    const bool wide = landscape();
    CGRect text = messageTextView_->frame();
    bool placeCounterToo = false;
    if (SYGenericUtility::isiPad()) {
        switch (SYCoreController::sharedInstance()->presentationStyle()) {
            case UIModalPresentationFullScreen:
                // Portrait full screen with a 264-point keyboard and a visible status bar gives
                // 1024 - 264 - 88 - 20 = 652.
                text.size = wide ? CGSize{1024, 768 - keyboard - 88 - status} : CGSize{768, 1024 - keyboard - 88 - status};
                break;
            case UIModalPresentationPageSheet:
                text.size = {768, (wide ? 768 : 1024) - keyboard - 88 - status};
                break;
            case UIModalPresentationFormSheet:
                // The form sheet ignores the keyboard's depth and uses fixed heights less the
                // status bar allowance.
                text.size = {540, (wide ? 308 : 460) - status};
                break;
            default:
                // Other iPad styles keep the text view's current size, reset only its origin, and
                // move the counter.
                placeCounterToo = true;
                break;
        }
    } else {
        // Phone portrait with a 216-point keyboard and a status bar gives 480 - 216 - 88 - 20 =
        // 156; landscape with a 162-point keyboard gives 320 - 162 - 44 - 32 - 20 = 62.
        text.size = wide ? CGSize{480, 320 - keyboard - 44 - 32 - status} : CGSize{320, 480 - keyboard - 88 - status};
        placeCounterToo = true;
    }
    text.origin = CGPointZero;
    // A keyboard deeper than the space left would give a negative height, so it is clamped to
    // zero.
    text.size.height = std::max<CGFloat>(0, text.size.height);
    messageTextView_->setFrame(text);
    // The toolbar always sits directly below the text view, at the text view's width.
    tabBar_->setFrame(CGRectMake(0, CGRectGetMaxY(text), text.size.width, kToolbarHeight));
    // In the iPad full-screen, page-sheet and form-sheet cases the counter keeps its last
    // position.
    if (placeCounterToo) placeCounter();
}

void SYTwitterMessageView::placeCounter() {
    if (!counterLabel_) return;
    // A 25x20 label in the text view's top-right corner.
    counterLabel_->setFrame(CGRectMake(CGRectGetMaxX(messageTextView_->frame()) - 25.0, 0, 25.0, 20.0));
}

void SYTwitterMessageView::updateCounter() {
    if (!counterLabel_) {
        counterLabel_ = std::make_shared<UILabel>();
        counterLabel_->setBackgroundColor(UIColor::clearColor());
        counterLabel_->setOpaque(false);
        counterLabel_->setFont(UIFont::boldSystemFontOfSize(12));
        // Three digits must show whole in the narrow label.
        counterLabel_->setAdjustsFontSizeToFitWidth(true);
        counterLabel_->setMinimumFontSize(7);
        // The flexible left margin keeps the label at the right edge when the view widens.
        counterLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
        addSubview(counterLabel_);
    }
    placeCounter();
    // A 150-character text gives -10, which is shown in red.
    const long left = kTweetLength - static_cast<long>(NSString::length(messageTextView_->text()));
    counterLabel_->setText(std::to_string(left));
    counterLabel_->setTextColor(left < 0 ? UIColor::redColor() : UIColor::blackColor());
    // The label overlaps the text view, so it is raised above it after each update.
    bringSubviewToFront(counterLabel_);
}

void SYTwitterMessageView::cancelClicked() {
    // The strong reference keeps the view alive if the delegate removes and releases it during the
    // call.
    auto keep = sharedFromThis<SYTwitterMessageView>();
    if (auto delegate = twitterDelegate()) delegate->twitterViewShouldCancel(*this);
}

void SYTwitterMessageView::sendClicked() {
    auto keep = sharedFromThis<SYTwitterMessageView>();
    const std::string text = messageTextView_->text();
    // Only a zero-length text is refused; a text of spaces alone is sent.
    if (text.empty()) {
        SYGenericUtility::showAlertWithTitle(SYLocalizedString("Message is empty"),
                                             SYLocalizedString("Enter your message in the text box"));
        return;
    }
    auto delegate = twitterDelegate();
    if (!delegate) return;
    // Type 1 takes the image path, and any other value is sent as a status.
    if (itemType_ == 1) delegate->twitterViewShouldSendImage(*this, text);
    else delegate->twitterViewShouldSendMessage(*this, text);
}
