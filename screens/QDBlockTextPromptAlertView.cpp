/*
 * A text-entry alert built on QDAlertView: make builds the prompt, starts its keyboard watch,
 * stores the return callback and lays out the panel, which adds the text field below the message
 * through addComponents. show starts watching the keyboard and the end of the fade-in; the fade-in
 * gives the field the focus, and each keyboard appearance may slide the panel up. The field sends
 * its edits to the prompt, which checks their length and characters. Dismissal can be vetoed; a
 * dismissal that goes ahead takes away the focus and drops both watches.
 */
#include "screens/QDBlockTextPromptAlertView.h"

#include <algorithm>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIScreen.h"
#include "screens/UIFont+Quindara.h"

namespace {

// In landscape, keyboardWillShow reads widths where it would read heights, so that keyboard and
// screen sizes are measured along the same axis.
bool isPortrait() {
    const auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    return orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown;
}

}  // namespace

// The constructor is protected, so make_shared cannot reach it. The prompt is owned by a
// shared_ptr before observeKeyboard takes a weak reference to it. The callback is stored before
// setupDisplay runs.
std::shared_ptr<QDBlockTextPromptAlertView> QDBlockTextPromptAlertView::make(std::optional<std::string> title,
                                                                            std::optional<std::string> message,
                                                                            CallBack block) {
    std::shared_ptr<QDBlockTextPromptAlertView> prompt(
        new QDBlockTextPromptAlertView(std::move(title), std::move(message)));
    prompt->startObservingRotation();
    prompt->observeKeyboard();
    prompt->callBack_ = std::move(block);
    prompt->setupDisplay();
    return prompt;
}

std::shared_ptr<QDBlockTextPromptAlertView> QDBlockTextPromptAlertView::promptWithTitle(
    std::optional<std::string> title, std::optional<std::string> message, const std::string&, CallBack block) {
    return make(std::move(title), std::move(message), std::move(block));
}

// textField may be null, in which case nothing is handed back; otherwise it gets the field that
// make already placed in textField_.
std::shared_ptr<QDBlockTextPromptAlertView> QDBlockTextPromptAlertView::promptWithTitle(
    std::optional<std::string> title, std::optional<std::string> message, std::shared_ptr<UITextField>* textField,
    CallBack block) {
    auto prompt = make(std::move(title), std::move(message), std::move(block));
    if (textField) *textField = prompt->textField_;
    return prompt;
}

QDBlockTextPromptAlertView::QDBlockTextPromptAlertView(std::optional<std::string> title,
                                                       std::optional<std::string> message)
    : QDAlertView(std::move(title), std::move(message)) {}

QDBlockTextPromptAlertView::~QDBlockTextPromptAlertView() = default;

void QDBlockTextPromptAlertView::observeKeyboard() {
    // The observer block holds only a weak reference, so the notification center does not keep the
    // prompt alive. Notifications that arrive after the prompt is gone do nothing.
    std::weak_ptr<QDBlockTextPromptAlertView> weak = sharedFromThis<QDBlockTextPromptAlertView>();
    // Each call replaces the stored token; show calls this again after make did.
    keyboardObservation_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIKeyboardWillShowNotification, nullptr, nullptr, [weak](const NSNotification& notification) {
            if (auto prompt = weak.lock()) prompt->keyboardWillShow(&notification);
        });
}

void QDBlockTextPromptAlertView::stopObserving() {
    QDAlertView::stopObserving();
    // Both tokens are emptied, so later keyboard notifications and fade-in notifications are no
    // longer tied to this prompt.
    keyboardObservation_ = NSNotificationToken();
    focusObservation_ = NSNotificationToken();
}

void QDBlockTextPromptAlertView::addComponents(CGRect frame) {
    QDAlertView::addComponents(frame);
    // The field goes just below whatever the base class laid out (height_), with 12 points inset
    // on each side, and is 44 points tall.
    const CGRect fieldFrame = CGRectMake(12, height_, frame.size.width - 24, 44);
    // When the layout runs again, the existing field is only moved, so its text, settings and
    // delegate are kept.
    if (!textField_) {
        textField_ = std::make_shared<UITextField>(fieldFrame);
        textField_->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
        textField_->setAutocapitalizationType(UITextAutocapitalizationTypeWords);
        textField_->setBorderStyle(UITextBorderStyleRoundedRect);
        textField_->setTextAlignment(NSTextAlignmentCenter);
        textField_->setClearButtonMode(UITextFieldViewModeAlways);
        textField_->setFont(UIFontQuindara::alertInputFieldFont());
        textField_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        textField_->setDelegate(sharedFromThis<QDBlockTextPromptAlertView>());
    } else {
        textField_->setFrame(fieldFrame);
    }
    view()->addSubview(textField_);
    // The 44-point field plus 5 points of spacing.
    height_ += 49;
}

void QDBlockTextPromptAlertView::setAllowableCharacters(const std::string& characters) {
    // The string's complement is stored, so any character outside the string counts as unaccepted.
    unacceptedInput_ = NSCharacterSet::characterSetWithCharactersInString(characters).invertedSet();
    if (textField_) textField_->setDelegate(sharedFromThis<QDBlockTextPromptAlertView>());
}

void QDBlockTextPromptAlertView::setMaxLength(int maxLength) {
    maxLength_ = maxLength;
    if (textField_) textField_->setDelegate(sharedFromThis<QDBlockTextPromptAlertView>());
}

void QDBlockTextPromptAlertView::show() {
    if (!view()) return;
    observeKeyboard();
    QDAlertView::show();
    // When the base class did not show the alert, no focus observer is set up.
    if (!isShown()) return;
    // The field takes the focus (and the keyboard comes up) once the fade-in ends.
    std::weak_ptr<UITextField> weakField = textField_;
    // The observer listens only for this prompt's notification, so another alert finishing its
    // fade-in cannot move the focus here.
    focusObservation_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        QDAlertViewFinishedAnimationsNotification, sharedFromThis<QDBlockTextPromptAlertView>(), nullptr,
        [weakField](const NSNotification&) {
            if (auto field = weakField.lock()) field->becomeFirstResponder();
        });
}

void QDBlockTextPromptAlertView::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
    // A prompt that is already dismissed, or has no panel, ignores further button presses.
    if (isDismissed() || !view()) return;
    // A veto returns before the base dismissal runs, so no button action happens and the prompt
    // stays up.
    if (shouldDismiss_ && !shouldDismiss_(buttonIndex, *this)) return;
    QDAlertView::dismissWithClickedButtonIndex(buttonIndex, animated);
    if (textField_) textField_->resignFirstResponder();
    // Observation stops after dismissal, so a keyboard appearing later cannot move a panel that is
    // gone.
    stopObserving();
}

void QDBlockTextPromptAlertView::keyboardWillShow(const NSNotification* notification) {
    auto panel = view();
    if (!panel) return;
    const bool portrait = isPortrait();
    CGFloat keyboardHeight = 0;
    // The 0.3-second default applies only when there is no notification; a notification without a
    // numeric duration animates in 0 seconds.
    double duration = 0.3;
    if (notification) {
        const Value& info = notification->userInfo();
        if (auto begin = NSValue::fromValue(info[UIKeyboardFrameBeginUserInfoKey])) {
            const CGRect frame = begin->CGRectValue();
            keyboardHeight = portrait ? frame.size.height : frame.size.width;
        }
        const Value& time = info[UIKeyboardAnimationDurationUserInfoKey];
        duration = time.isNumber() ? time.doubleValue() : 0;
    }
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat screenHeight = portrait ? screen.size.height : screen.size.width;
    CGRect frame = panel->frame();
    // Example, portrait: screen 1024 tall, keyboard 264 tall. The visible limit is 760. A panel at
    // y 600 with height 200 ends at 800, so it moves to max(0, 1024 − 264 − 200 − 10) = 550.
    if (CGRectGetMaxY(frame) <= screenHeight - keyboardHeight) return;
    frame.origin.y = std::max<CGFloat>(0, screenHeight - keyboardHeight - frame.size.height - 10);
    UIView::animateWithDuration(
        duration, 0, UIViewAnimationOptionAllowUserInteraction | UIViewAnimationOptionBeginFromCurrentState,
        [panel, frame] { panel->setFrame(frame); });
}

bool QDBlockTextPromptAlertView::textFieldShouldReturn(UITextField&) {
    // The callback's answer goes back to the field, and with a callback the prompt is not
    // dismissed here.
    if (callBack_) return callBack_(*this);
    // Without a callback, return acts as a tap on the configured button, and the field is told not
    // to handle the return itself.
    dismissWithClickedButtonIndex(buttonIndexForReturn_, true);
    return false;
}

bool QDBlockTextPromptAlertView::textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                                        const std::string& replacement) {
    if (maxLength_ >= 1) {
        // Lengths are counted in UTF-16 units as the new text would have them. Example: "abcd"
        // with maxLength 5, one unit replaced by "xy" gives 4 − 1 + 2 = 5, allowed; replaced by
        // "xyz" gives 6, refused.
        const auto length = long(NSString::length(field.text())) - long(range.length) + long(NSString::length(replacement));
        if (length > maxLength_) return false;
    }
    if (unacceptedInput_ && !replacement.empty())
        return NSString::componentsSeparatedByCharactersInSet(replacement, *unacceptedInput_).size() <= 1;
    return true;
}

void QDBlockTextPromptAlertView::textFieldDidBeginEditing(UITextField& field) {
    // Selecting the whole text makes the first keystroke replace it.
    if (selectAllOnBeginEdit_) field.setSelectedRange(NSMakeRange(0, NSString::length(field.text())));
}
