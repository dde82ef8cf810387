/*
 * Shared behaviour of the account forms: presentation setup, factories for the frame and controls,
 * reply tickets, and lifting the sheet clear of the keyboard. viewWillAppear sizes the platform's
 * sheet to realBounds_, registers keyboard observers that hold the form only weakly, and applies a
 * first lift at once; viewWillDisappear drops those observers and bumps replyGeneration_, which
 * makes every ReplyTicket issued before it stale. Keyboard notifications, focus changes and
 * rotations all lead into liftForKeyboard, which works out the lift from the sheet's resting
 * rectangle, the keyboard's top edge and the focused field, and records it in keyboardLift_. The
 * factories hand sharedFromThis to delegates and targets, so the form must already be owned by a
 * shared_ptr when they run.
 */
#include "screens/QDBaseModalViewController.h"

#include <algorithm>

#include <fmt/format.h>

#include "analytics/MTMetrics.h"
#include "common/QDConfiguration.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "screens/QDCustomButton.h"
#include "screens/QDErrorHandler.h"
#include "screens/UIFont+Quindara.h"
#include "widgets/link_label/LLAttributedLabel.h"
#include "widgets/link_label/LLAttributedLabelDelegate.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

// Room left between the field being edited and the keyboard's top edge.
constexpr CGFloat kFieldGapAboveKeyboard = 10;
// The status bar's band, which a lifted sheet should not slide under
// unless the field being edited needs it.
constexpr CGFloat kTopMargin = 20;

// Looks the colour up by name in the shared configuration each time; every view colour of the
// frame and the link labels comes through here.
std::shared_ptr<UIColor> setting(const std::string& name) {
    return QDConfiguration::sharedConfiguration()->colorConfigValueForName(name);
}

}  // namespace

// The bounds always start at the origin; the metric names are the ones visual formats may use in
// addConstraints.
QDBaseModalViewController::QDBaseModalViewController(CGSize size)
    : realBounds_(CGRectMake(0, 0, size.width, size.height)),
      metrics_{{"switchWidth", 65}, {"fieldPadding", 40}, {"cellSize", 44}, {"buttonSize", 150}} {
    setModalPresentationStyle(UIModalPresentationFormSheet);
    setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
}

QDBaseModalViewController::~QDBaseModalViewController() = default;

void QDBaseModalViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // The sheet the platform made is resized to the form, so the form shows
    // at its own size rather than the platform's.
    if (auto sheet = view()->superview()) sheet->setBounds(realBounds_);

    // The observers capture only a weak pointer, so a pending keyboard notification neither keeps
    // a released form alive nor reaches it.
    auto self = sharedFromThis<QDBaseModalViewController>();
    std::weak_ptr<QDBaseModalViewController> weak = self;
    auto follow = [weak](const NSNotification& notification) {
        if (auto form = weak.lock()) form->keyboardWillChange(notification);
    };
    auto center = NSNotificationCenter::defaultCenter();
    // Tokens left from an earlier appearance are dropped first, so appearing again does not add a
    // second pair of observers.
    keyboardObservers_.clear();
    keyboardObservers_.push_back(center->addObserverForName(UIKeyboardWillShowNotification, nullptr, nullptr, follow));
    keyboardObservers_.push_back(center->addObserverForName(UIKeyboardWillHideNotification, nullptr, nullptr, follow));
    // A keyboard already up (the form came from another form) counts at once.
    auto keyboard = UIKeyboard::sharedKeyboard();
    keyboardUp_ = keyboard->isVisible();
    keyboardFrame_ = keyboard->frame();
    // A zero duration applies the lift without animation, so a form opening over a raised keyboard
    // already appears lifted.
    liftForKeyboard(0);

    if (auto tracker = MTMetrics::sharedInstance()->defaultTracker()) tracker->sendView(analyticsScreenName());
}

void QDBaseModalViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    keyboardObservers_.clear();
    // Whatever the form asked the server is no longer its business.
    ++replyGeneration_;
}

std::string QDBaseModalViewController::analyticsScreenName() const {
    NSException::raise(NSInternalInconsistencyException,
                       fmt::format("{} analyticsScreenName must be overridden.", className()));
}

void QDBaseModalViewController::close() { dismissViewControllerAnimated(true); }

void QDBaseModalViewController::dismissForm(std::function<void()> then) {
    dismissViewControllerAnimated(true, std::move(then));
}

void QDBaseModalViewController::dismissAndPresent(std::function<std::shared_ptr<UIViewController>()> make) {
    // Read before the dismissal starts, while this form is still presented.
    auto presenter = presentingViewController();
    dismissForm([presenter, make = std::move(make)] {
        // With no presenter, no factory, or a factory that returns nullptr, the form simply goes
        // and nothing replaces it.
        if (!presenter || !make) return;
        if (auto next = make()) presenter->presentViewController(next, true);
    });
}

void QDBaseModalViewController::dismissAndOpenSitePage(const std::string& path) {
    // A missing or non-text setting gives an empty prefix; for example, path "/help" then opens
    // "/help" as it stands.
    const std::string* site = QDConfiguration::sharedConfiguration()->configValueForName("siteUrl").ifText();
    const std::string address = (site ? *site : std::string()) + path;
    dismissForm([address] {
        NSNotificationCenter::defaultCenter()->postNotificationName("OpenInEmbeddedWebView", nullptr, Value(address));
    });
}

QDBaseModalViewController::ReplyTicket QDBaseModalViewController::replyTicket() {
    // The ticket holds the form weakly, together with the generation current at the time of the
    // call.
    return ReplyTicket{sharedFromThis<QDBaseModalViewController>(), replyGeneration_};
}

std::function<void(const std::shared_ptr<NSError>&)> QDBaseModalViewController::ReplyTicket::errorShower(
    std::shared_ptr<PHProgressHUD> hud, std::optional<std::string> alertTitle,
    std::optional<std::string> plainMessage) const {
    return [ticket = *this, hud = std::move(hud), alertTitle = std::move(alertTitle),
            plainMessage = std::move(plainMessage)](const std::shared_ptr<NSError>& error) {
        // A released form and one that has left the screen are treated alike: the progress overlay
        // is removed and no alert appears.
        if (!ticket.lock<QDBaseModalViewController>()) {
            hud->hide(true);
            return;
        }
        QDErrorHandler::handleError(error, alertTitle, hud, plainMessage);
    };
}

// MARK: the frame

std::shared_ptr<UIView> QDBaseModalViewController::makeRootView() {
    // The root view stretches with the sheet it is put in, while its starting size is the form's
    // own.
    auto root = std::make_shared<UIView>(realBounds_);
    root->setBackgroundColor(setting("colorModalBackground"));
    root->setAutoresizesSubviews(true);
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    return root;
}

void QDBaseModalViewController::makeFrameViews(const std::string& title) {
    closeButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    closeButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    closeButton_->setBackgroundColor(setting("colorModalBackground"));
    closeButton_->setImage(UIImage::imageNamed("modal-close"), UIControlStateNormal);
    closeButton_->setAccessibilityLabel("close");
    // The close button's tap calls close(), which subclasses may override.
    closeButton_->addTarget(sharedFromThis<QDBaseModalViewController>(), "close:", &QDBaseModalViewController::close,
                            UIControlEventTouchUpInside);

    titleLabel_ = std::make_shared<UILabel>(CGRectZero);
    titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    titleLabel_->setBackgroundColor(setting("colorModalSite"));
    titleLabel_->setTextColor(UIColor::whiteColor());
    titleLabel_->setFont(UIFontQuindara::modalTitleFont());
    titleLabel_->setTextAlignment(NSTextAlignmentCenter);
    titleLabel_->setText(title);

    topSpacer_ = std::make_shared<UIView>(CGRectZero);
    topSpacer_->setTranslatesAutoresizingMaskIntoConstraints(false);
    topSpacer_->setBackgroundColor(setting("colorModalHighlight"));
}

std::shared_ptr<UITextField> QDBaseModalViewController::makeTextField(const std::string& placeholder) {
    auto field = std::make_shared<UITextField>(CGRectZero);
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    field->setDelegate(sharedFromThis<QDBaseModalViewController>());
    field->setClearButtonMode(UITextFieldViewModeAlways);
    field->setPlaceholder(placeholder);
    // Read out (and found by scripts) by what it asks for.
    field->setAccessibilityLabel(placeholder);
    field->setFont(UIFontQuindara::modalInputFieldFont());
    field->setBackgroundColor(UIColor::whiteColor());
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    return field;
}

std::shared_ptr<UITextField> QDBaseModalViewController::makeAddressField(const std::string& placeholder,
                                                                         UIReturnKeyType returnKey) {
    auto field = makeTextField(placeholder);
    field->setReturnKeyType(returnKey);
    field->setAutocorrectionType(UITextAutocorrectionTypeNo);
    field->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    field->setKeyboardType(UIKeyboardTypeEmailAddress);
    return field;
}

std::shared_ptr<UITextField> QDBaseModalViewController::makePasswordField(const std::string& placeholder,
                                                                          UIReturnKeyType returnKey) {
    auto field = makeTextField(placeholder);
    field->setReturnKeyType(returnKey);
    field->setSecureTextEntry(true);
    return field;
}

std::shared_ptr<QDCustomButton> QDBaseModalViewController::makeButton(const std::string& title,
                                                                      std::function<void()> action) {
    // Type 0 is the call-to-action look of QDCustomButton.
    auto button = std::make_shared<QDCustomButton>(CGRectZero, 0);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->setTitle(title, UIControlStateNormal);
    button->titleLabel()->setFont(UIFontQuindara::modalButtonFont());
    // The title also serves as the target's action name; an empty action makes the tap do nothing.
    button->addTarget(sharedFromThis<QDBaseModalViewController>(), title,
                      [action = std::move(action)](const std::shared_ptr<NSObject>&, UIEvent*) {
                          if (action) action();
                      },
                      UIControlEventTouchUpInside);
    return button;
}

std::shared_ptr<LLAttributedLabel> QDBaseModalViewController::makeLinkLabel(const std::string& text,
                                                                           const std::string& keyword,
                                                                           const LinkLabelLook& look) {
    // A single delegate is shared by all of the form's link labels and is made lazily; it captures
    // the form weakly, because the form owns the delegate and a strong capture would keep both
    // alive.
    if (!linkDelegate_) {
        linkDelegate_ = std::make_shared<LLAttributedLabelDelegate>();
        std::weak_ptr<QDBaseModalViewController> weak = sharedFromThis<QDBaseModalViewController>();
        linkDelegate_->didSelectLinkWithURL = [weak](LLAttributedLabel& label, const std::shared_ptr<NSURL>&) {
            if (auto form = weak.lock()) form->linkSelected(label);
        };
    }
    auto label = std::make_shared<LLAttributedLabel>(CGRectZero);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    const auto color = setting(look.linkColorName);
    // The link has the same colour at rest and while touched; only the underline differs, 0 at
    // rest and 1 while it is pressed.
    label->setLinkAttributes(
        {{kCTForegroundColorAttributeName, Value(color)}, {kCTUnderlineStyleAttributeName, Value(int64_t(0))}});
    label->setActiveLinkAttributes(
        {{kCTForegroundColorAttributeName, Value(color)}, {kCTUnderlineStyleAttributeName, Value(int64_t(1))}});
    label->setDelegate(linkDelegate_);
    // The text takes the label's font and colour as it is set, so they come first.
    label->setFont(UIFontQuindara::modalLabelFont());
    if (look.textColor) label->setTextColor(look.textColor);
    label->setTextAlignment(look.alignment);
    if (!look.backgroundColorName.empty()) label->setBackgroundColor(setting(look.backgroundColorName));
    label->setText(text);
    // The form tells its links apart by label, so the link carries no address.
    if (!keyword.empty()) label->addLinkToURL(nullptr, NSString::rangeOfString(text, keyword));
    return label;
}

void QDBaseModalViewController::addConstraints(const std::vector<std::string>& formats, const NSLayoutViews& views) {
    auto root = view();
    // Each format is parsed with the form's metrics_, so names such as fieldPadding resolve to
    // their numbers.
    for (const auto& format : formats)
        root->addConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat(format, NSLayoutFormatOptions(0), metrics_, views));
}

std::shared_ptr<PHProgressHUD> QDBaseModalViewController::showProgress() {
    return PHProgressHUD::showHUDAddedTo(view(), true);
}

// MARK: the keyboard

void QDBaseModalViewController::keyboardWillChange(const NSNotification& notification) {
    // Any notification that is not the will-show one counts as the keyboard going away, which lets
    // the lift fall back to 0.
    keyboardUp_ = notification.name() == UIKeyboardWillShowNotification;
    const Value& info = notification.userInfo();
    // Without an end frame in the notification, the last known keyboard frame is kept.
    if (auto end = NSValue::fromValue(info[UIKeyboardFrameEndUserInfoKey])) keyboardFrame_ = end->CGRectValue();
    const Value& duration = info[UIKeyboardAnimationDurationUserInfoKey];
    // A missing or non-numeric duration falls back to the keyboard's standard animation time.
    liftForKeyboard(duration.isNumber() ? duration.doubleValue() : UIKeyboard::kAnimationDuration);
}

void QDBaseModalViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    UIViewController::willRotateToInterfaceOrientation(orientation, duration);
    // The sheet's margins are re-spread for the new orientation from its
    // resting frame; a lift left in place would be counted twice.
    if (!isViewLoaded() || keyboardLift_ == 0) return;
    // The transform is reset at once, not animated, and the recorded lift is cleared to match.
    if (auto sheet = view()->superview()) sheet->setTransform(CGAffineTransformIdentity);
    keyboardLift_ = 0;
}

void QDBaseModalViewController::textFieldDidBeginEditing(UITextField&) {
    // Works out the lift again for the newly focused field; while the keyboard is down nothing
    // changes.
    if (keyboardUp_) liftForKeyboard(UIKeyboard::kAnimationDuration);
}

void QDBaseModalViewController::liftForKeyboard(double duration) {
    if (!isViewLoaded()) return;
    auto root = view();
    auto sheet = root->superview();
    auto area = sheet ? sheet->superview() : nullptr;
    // Without a sheet and the dimmed area above it, there is nothing to move against, so the lift
    // stays as it was.
    if (!area) return;

    // Stays 0 while the keyboard is down, which settles the sheet back into its resting place.
    CGFloat lift = 0;
    if (keyboardUp_) {
        // Where the sheet rests (its centre ignores the lift) and where the
        // keyboard's top edge is, both in the dimmed area.
        const CGFloat top = sheet->center().y - sheet->bounds().size.height / 2;
        const CGFloat bottom = top + sheet->bounds().size.height;
        const CGFloat keyboardTop = area->convertRectFromView(keyboardFrame_, nullptr).origin.y;
        // The sheet rises by the overlap, but no further than the status-bar margin allows; for
        // example, top 100 and height 600 give bottom 700, and with the keyboard top at 500 the
        // overlap is 200 while the room is 100 - 20 = 80, so the lift is 80.
        if (bottom > keyboardTop) lift = std::min(bottom - keyboardTop, std::max<CGFloat>(0, top - kTopMargin));
        // The field being edited must show, even where the whole sheet cannot.
        auto window = root->window();
        // The first responder counts only if it is a view inside this form; otherwise only the
        // sheet rule applies.
        auto field = window ? std::dynamic_pointer_cast<UIView>(window->firstResponder()) : nullptr;
        if (field && field->isDescendantOfView(root.get())) {
            const CGFloat fieldBottom = top + CGRectGetMaxY(root->convertRectFromView(field->bounds(), field.get()));
            // The field may push the sheet past the margin: with a field bottom at 650 and lift
            // 80, 650 - 80 + 10 = 580 is greater than 500, so the lift becomes 650 + 10 - 500 =
            // 160.
            if (fieldBottom - lift + kFieldGapAboveKeyboard > keyboardTop)
                lift = fieldBottom + kFieldGapAboveKeyboard - keyboardTop;
        }
    }
    // An unchanged lift starts no animation.
    if (lift == keyboardLift_) return;
    keyboardLift_ = lift;
    const CGAffineTransform transform = CGAffineTransformMakeTranslation(0, -lift);
    if (duration <= 0) {
        sheet->setTransform(transform);
        return;
    }
    // Starting from the current state lets a new lift carry on smoothly from a lift that is still
    // animating.
    UIView::animateWithDuration(duration, 0, UIViewAnimationOptionBeginFromCurrentState,
                                [sheet, transform] { sheet->setTransform(transform); });
}
