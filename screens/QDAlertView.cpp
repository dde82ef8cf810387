/*
 * Builds alert panels on the shared BlockBackground overlay. alertWithTitle constructs the alert,
 * subscribes it to orientation changes and lays out the title and message. Buttons are collected
 * as action, title and colour entries whose position becomes their index. show() adds a separator
 * and the button rows, shrinks the message into a scroller when the panel would not fit, pads to
 * the background picture's height and rounds the height to an even number. It then puts the panel
 * on the overlay, fades the overlay in and keeps the alert alive in a static list. A tap runs the
 * chosen action once and fades the panel out; finishDismissal then drops the view, the actions and
 * the list entry. height_ is the running vertical cursor of all layout.
 */
#include "screens/QDAlertView.h"

#include <algorithm>
#include <cmath>

#include "common/QDConfiguration.h"
#include "platform/foundation/NSBundle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/AlertTextLimit.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "screens/BlockBackground.h"
#include "screens/QDCustomButton.h"
#include "screens/UIFont+Quindara.h"
#include "screens/UIImage+FromColor.h"

namespace {

constexpr double kFadeDuration = 0.4;
// Room kept free above and below a panel that had to give up height.
constexpr CGFloat kScreenMargin = 20;

// Landscape means either landscape status-bar orientation; upside-down portrait counts as
// portrait.
bool isLandscape() {
    const auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    return orientation == UIInterfaceOrientationLandscapeRight || orientation == UIInterfaceOrientationLandscapeLeft;
}

// Phones in landscape have little height: tighter borders and lower buttons.
bool isCrampedLandscape() {
    return isLandscape() && UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad;
}

// Texts from outside (a server's refusal, a broadcast message) can be of any
// length: every alert takes only what a person can read.
std::optional<std::string> readable(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return limitAlertText(*text);
}

std::string localized(const std::string& text) {
    // The key doubles as the fallback value, so an untranslated text shows as written.
    return NSBundle::mainBundle()->localizedStringForKey(text, text, "");
}

// The panel's background, the same picture for both orientations.
const std::shared_ptr<UIImage>& panelBackground(bool landscape) {
    // Both statics are built the same way from the configured colour. The result may be null, and
    // every caller checks for that.
    static const auto make = [] {
        auto image = UIImageFromColor::imageWithColor(
            QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorAlertBackground"));
        return image ? image->stretchableImageWithLeftCapWidth(0, 0) : nullptr;
    };
    static const std::shared_ptr<UIImage> portrait = make();
    static const std::shared_ptr<UIImage> landscapeImage = make();
    return landscape ? landscapeImage : portrait;
}

// Shown alerts keep themselves alive here until their dismissal ends.
std::vector<std::shared_ptr<QDAlertView>>& liveAlerts() {
    // Leaked on purpose so that it survives static destruction. It holds shown alerts strongly
    // until finishDismissal removes them.
    static auto* alerts = new std::vector<std::shared_ptr<QDAlertView>>;
    return *alerts;
}

}  // namespace

CGFloat QDAlertView::border() { return isCrampedLandscape() ? 5 : 10; }
CGFloat QDAlertView::buttonHeight() { return isCrampedLandscape() ? 35 : 44; }
// The panel is 300 wide in portrait and 450 in landscape. Borders are 5 and buttons 35 high only
// on non-pad devices in landscape; otherwise they are 10 and 44.
CGFloat QDAlertView::panelWidth() { return isLandscape() ? 450 : 300; }

std::shared_ptr<QDAlertView> QDAlertView::alertWithTitle(std::optional<std::string> title,
                                                         std::optional<std::string> message) {
    // sharedFromThis needs an owning shared_ptr, so observing starts only after construction.
    std::shared_ptr<QDAlertView> alert(new QDAlertView(std::move(title), std::move(message)));
    alert->startObservingRotation();
    alert->setupDisplay();
    return alert;
}

std::shared_ptr<QDAlertView> QDAlertView::showInfoAlertWithTitle(std::optional<std::string> title,
                                                                 std::optional<std::string> message) {
    auto alert = alertWithTitle(std::move(title), std::move(message));
    // A null action means the button only dismisses; dismissWithClickedButtonIndex skips empty
    // actions.
    alert->setCancelButtonWithTitle(localized("Dismiss"), nullptr);
    alert->show();
    return alert;
}

std::shared_ptr<QDAlertView> QDAlertView::showErrorAlert(const std::shared_ptr<NSObject>& error) {
    std::string message = localized("The operation did not complete successfully: %@");
    const std::string description = error ? error->description() : "(null)";
    // Only the first "%@" is replaced, with the error's description, or "(null)" when there is no
    // error.
    if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, description);
    auto alert = alertWithTitle(localized("Operation Failed"), message);
    alert->setCancelButtonWithTitle(localized("Dismiss"), nullptr);
    alert->show();
    return alert;
}

QDAlertView::QDAlertView(std::optional<std::string> title, std::optional<std::string> message)
    : title_(readable(title)), message_(readable(message)), view_(std::make_shared<UIView>()) {
    // Flexible margins keep the panel's size and let it float when the overlay resizes.
    view_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                               UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    view_->layer()->setMasksToBounds(true);
    view_->layer()->setCornerRadius(10);
}

QDAlertView::~QDAlertView() = default;

void QDAlertView::startObservingRotation() {
    // A weak capture, so the subscription never keeps a dismissed alert alive.
    std::weak_ptr<QDAlertView> weak = sharedFromThis<QDAlertView>();
    rotationObservation_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIApplicationDidChangeStatusBarOrientationNotification, nullptr, nullptr, [weak](const NSNotification&) {
            if (auto alert = weak.lock()) alert->setupDisplay();
        });
}

void QDAlertView::stopObserving() { rotationObservation_ = NSNotificationToken(); }

// Buttons.

void QDAlertView::addButtonWithTitle(const std::string& title, const std::string& color, Action block) {
    // The call order sets the button order, and the index here is the button's tag minus 1. color
    // carries either a colour name or an image identifier, as given.
    blocks_.push_back({std::move(block), title, color});
}

void QDAlertView::addButtonWithTitle(const std::string& title, Action block) {
    addButtonWithTitle(title, "gray", std::move(block));
}

void QDAlertView::setCancelButtonWithTitle(const std::string& title, Action block) {
    addButtonWithTitle(title, "black", std::move(block));
}

void QDAlertView::setDestructiveButtonWithTitle(const std::string& title, Action block) {
    addButtonWithTitle(title, "red", std::move(block));
}

void QDAlertView::addButtonWithImageIdentifier(const std::string& title, const std::string& imageIdentifier,
                                               Action block) {
    addButtonWithTitle(title, imageIdentifier, std::move(block));
}

std::string QDAlertView::buttonTitleAtIndex(long index) const {
    // An out-of-range index gives "".
    return index >= 0 && index < numberOfButtons() ? blocks_[std::size_t(index)].title : std::string();
}

std::string QDAlertView::buttonColorAtIndex(long index) const {
    return index >= 0 && index < numberOfButtons() ? blocks_[std::size_t(index)].color : std::string();
}

// Layout.

void QDAlertView::setupDisplay() {
    // view_ is null after finishDismissal, so a late rotation notice does nothing.
    if (!view_) return;
    // The overlay turns itself on the same news; make sure it already has,
    // whichever of us hears it first, since the panel measures against it.
    auto overlay = BlockBackground::sharedInstance();
    overlay->setRotation();
    // Iterates over a copy, because each removeFromSuperview changes the list being walked.
    for (const auto& subview : std::vector<std::shared_ptr<UIView>>(view_->subviews())) subview->removeFromSuperview();
    buttonsLaidOut_ = false;

    const CGRect bounds = overlay->bounds();
    // Centres a 300-wide panel, and the landscape shift of 75 centres the 450-wide one instead.
    // Example: overlay width 480 gives (480−300)/2 − 75 = 15, leaving 15 on each side; portrait
    // width 320 gives 10.
    CGFloat x = std::floor((bounds.size.width - 300) * 0.5);
    if (isLandscape()) x -= 75;
    // The height is provisional; show() sets the real one.
    const CGRect frame = CGRectMake(x, bounds.origin.y, panelWidth(), bounds.size.height);
    view_->setFrame(frame);
    height_ = isCrampedLandscape() ? -10 : 10;
    addComponents(frame);
    // A shown alert is rebuilt completely. Since buttonsLaidOut_ is now false, show() adds its
    // separator and buttons again.
    if (shown_) show();
}

void QDAlertView::addComponents(CGRect frame) {
    if (title_) addLabel(*title_, true, frame);
    if (message_) addLabel(*message_, false, frame);
}

void QDAlertView::addLabel(const std::string& text, bool isTitle, CGRect frame) {
    const CGFloat inset = border();
    const CGFloat width = frame.size.width - 2 * inset;
    auto font = isTitle ? UIFontQuindara::alertTitleFont() : UIFontQuindara::alertMessageFont();
    // Wraps within the panel width less both borders. The label is exactly as tall as its text,
    // and the cursor then moves down by that height plus a border.
    const CGSize size = sizeWithFont(text, font, CGSizeMake(width, 1000), NSLineBreakByWordWrapping);
    auto label = std::make_shared<UILabel>(CGRectMake(inset, height_, width, size.height));
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setLineBreakMode(NSLineBreakByWordWrapping);
    label->setTextColor(UIColor::blackColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setText(text);
    view_->addSubview(label);
    // Only the message label is remembered, weakly, for fitMessageOnScreen.
    if (!isTitle) messageLabel_ = label;
    height_ += float(size.height + inset);
}

void QDAlertView::fitMessageOnScreen() {
    auto label = messageLabel_.lock();
    if (!label || label->superview() != view_) return;
    // Example: overlay height 320 leaves a room of 280. With height_ 400 the excess is 120, so a
    // 200-tall message shows 80 in a scroller, and everything at or below its old bottom rises by
    // 120.
    const CGFloat room = BlockBackground::sharedInstance()->bounds().size.height - 2 * kScreenMargin;
    const CGFloat excess = CGFloat(height_) - room;
    if (excess <= 0) return;
    // The message gives up height and scrolls, so that the buttons stay on
    // the screen; at least a line of it stays in sight.
    const CGRect frame = label->frame();
    // At least one line stays in sight, or the whole message if it is shorter. If it is already at
    // that minimum, lift is 0 and the panel stays too tall.
    const CGFloat minimum = std::min(frame.size.height, UIFontQuindara::alertMessageFont()->lineHeight());
    const CGFloat shown = std::max(minimum, frame.size.height - excess);
    const CGFloat lift = frame.size.height - shown;
    if (lift <= 0) return;
    const CGFloat messageBottom = CGRectGetMaxY(frame);
    auto scroller = std::make_shared<UIScrollView>(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, shown));
    scroller->setBackgroundColor(UIColor::clearColor());
    scroller->setContentSize(frame.size);
    view_->insertSubviewAbove(scroller, label);
    label->removeFromSuperview();
    label->setFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
    scroller->addSubview(label);
    for (const auto& subview : view_->subviews()) {
        if (subview == scroller) continue;
        CGRect moved = subview->frame();
        // The half-point tolerance also moves views that start exactly at the message's old
        // bottom.
        if (moved.origin.y < messageBottom - 0.5) continue;
        moved.origin.y -= lift;
        subview->setFrame(moved);
    }
    height_ -= float(lift);
}

void QDAlertView::layOutButtons() {
    const CGFloat inset = border();
    const CGFloat rowHeight = buttonHeight();
    const CGFloat panelWidth = view_->bounds().size.width;
    // Example: panel 300, border 10 gives halfWidth floor(280/2 − 5) = 135. Two titles each
    // narrower than 125 share a row, at x=10 and x=155, each 135 wide.
    const CGFloat halfWidth = std::floor((panelWidth - 3 * inset) * 0.5);
    auto font = UIFontQuindara::alertButtonFont();
    auto titleWidth = [&](const std::string& title) {
        return sizeWithFont(title, font, panelWidth - 2 * inset, NSLineBreakByClipping).width;
    };
    auto self = sharedFromThis<QDAlertView>();
    bool nextIsSecondOfPair = false;
    // Pairing is decided only at an unpaired button, so an odd last button, when there are
    // several, takes the full row.
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const bool secondOfPair = nextIsSecondOfPair;
        nextIsSecondOfPair = false;
        CGFloat width = panelWidth - 2 * inset;
        CGFloat x = inset;
        if (secondOfPair) {
            x = halfWidth + 2 * inset;
            width = halfWidth;
        } else if (i + 1 < blocks_.size()) {
            // Two short titles in a row share it.
            if (titleWidth(blocks_[i].title) < halfWidth - inset && titleWidth(blocks_[i + 1].title) < halfWidth - inset) {
                width = halfWidth;
                nextIsSecondOfPair = true;
            }
        } else if (blocks_.size() == 1) {
            // A lone button is only as wide as it needs, centred.
            const CGFloat needed = std::max<CGFloat>(80, titleWidth(blocks_[i].title));
            if (needed + 2 * inset < width) {
                width = needed + 2 * inset;
                x = std::floor((panelWidth - width) * 0.5);
            }
        }
        auto button = std::make_shared<QDCustomButton>(CGRectMake(x, height_, width, rowHeight), 0);
        if (const auto& label = button->titleLabel()) {
            label->setFont(font);
            label->setAdjustsFontSizeToFitWidth(true);
            label->setMinimumScaleFactor(0.1);
            label->setTextAlignment(NSTextAlignmentCenter);
        }
        // Tags start at 1 because 0 is every view's default tag. buttonClicked subtracts 1 again,
        // and show() finds the buttons by tags 1 to n.
        button->setTag(long(i) + 1);
        button->setTitle(blocks_[i].title, UIControlStateNormal);
        button->setAccessibilityLabel(blocks_[i].title);
        button->addTarget(self, "buttonClicked:", &QDAlertView::buttonClicked, UIControlEventTouchUpInside);
        view_->addSubview(button);
        // A row's first button leaves the cursor for its partner.
        if (!nextIsSecondOfPair) height_ += float(rowHeight + inset);
    }
}

void QDAlertView::show() {
    // A dismissed alert, or one without a panel, shows nothing.
    if (dismissed_ || !view_) return;
    if (buttonsLaidOut_) {
        // Shown again: lay everything out afresh rather than add a second row of buttons.
        setupDisplay();
        return;
    }
    shown_ = true;
    const CGFloat inset = border();
    // A 5-point gap, the 1-point separator line, then a border before the buttons.
    height_ += 5;

    auto separator = std::make_shared<UIView>(
        CGRectMake(inset, height_, view_->bounds().size.width - 2 * inset, 1));
    separator->setBackgroundColor(QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorModalHighlight"));
    view_->addSubview(separator);
    height_ += float(inset);

    layOutButtons();
    buttonsLaidOut_ = true;
    // Runs after the buttons so their height counts against the screen.
    fitMessageOnScreen();

    // A picture taller than the content pushes only the buttons, found by tag, down to the bottom;
    // the labels and separator stay where they are.
    if (const auto& background = panelBackground(false); background && background->size().height > height_) {
        const float shift = float(background->size().height) - height_;
        for (long tag = 1; tag <= numberOfButtons(); ++tag)
            if (auto button = view_->viewWithTag(tag)) {
                CGRect frame = button->frame();
                frame.origin.y += shift;
                button->setFrame(frame);
            }
        height_ = float(background->size().height);
    }
    // Whole and even, so that the centred panel lands on whole points.
    long whole = long(height_);
    // Example: 231.4 becomes 231, then 232. Half an even height is whole, so centring on
    // floor(H/2) leaves a whole origin.
    if (whole % 2 != 0) ++whole;
    height_ = float(whole);

    const CGRect frame = view_->frame();
    // The y of −height is replaced by the setCenter call below, which centres the panel vertically
    // and keeps its x.
    view_->setFrame(CGRectMake(frame.origin.x, -height_, frame.size.width, height_));
    auto backgroundView = std::make_shared<UIImageView>(view_->bounds());
    backgroundView->setImage(panelBackground(isLandscape()));
    backgroundView->setContentMode(UIViewContentModeScaleToFill);
    backgroundView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Index 0 puts the picture under every other subview, and it resizes with the panel.
    view_->insertSubview(backgroundView, 0);

    auto overlay = BlockBackground::sharedInstance();
    // The alert's own picture is handed to the overlay once, to sit under this panel.
    if (backgroundImage_) {
        overlay->setBackgroundImage(backgroundImage_);
        backgroundImage_ = nullptr;
    }
    overlay->setVignetteBackground(vignetteBackground_);
    overlay->addToMainWindow(view_);
    view_->setCenter(CGPointMake(view_->center().x, std::floor(overlay->bounds().size.height * 0.5)));

    auto self = sharedFromThis<QDAlertView>();
    std::weak_ptr<QDAlertView> weak = self;
    // The overlay takes touches while it fades in: none may reach the screen under it.
    UIView::animateWithDuration(
        kFadeDuration, 0, UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionAllowUserInteraction,
        [overlay] { overlay->setAlpha(1); },
        [weak](bool) {
            // The notification is posted only if the alert still exists when the fade-in ends.
            if (auto alert = weak.lock())
                NSNotificationCenter::defaultCenter()->postNotificationName(QDAlertViewFinishedAnimationsNotification,
                                                                            alert);
        });
    auto& live = liveAlerts();
    // The alert is registered once, even when show() runs again after a rotation.
    if (std::find(live.begin(), live.end(), self) == live.end()) live.push_back(self);
}

// Dismissal.

void QDAlertView::buttonClicked(const std::shared_ptr<NSObject>& button) {
    auto view = std::dynamic_pointer_cast<UIView>(button);
    // The index is the sender's tag minus 1. A sender that is not a view gives −1, which dismisses
    // without running any action.
    dismissWithClickedButtonIndex(view ? view->tag() - 1 : -1, true);
}

void QDAlertView::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
    // A second tap during the fade-out must not run an action twice.
    if (dismissed_) return;
    // Both flags are set before the action runs, so an action that calls show() or dismisses again
    // does nothing.
    dismissed_ = true;
    shown_ = false;
    stopObserving();
    auto self = sharedFromThis<QDAlertView>();
    if (buttonIndex >= 0 && buttonIndex < numberOfButtons()) {
        // The action is copied because it may add buttons, and growing blocks_ would invalidate a
        // reference into it.
        Action action = blocks_[std::size_t(buttonIndex)].action;
        if (action) action();
    }
    auto panel = view_;
    auto overlay = BlockBackground::sharedInstance();
    // Without a panel, or without animation, removal and cleanup happen at once.
    if (!panel || !animated) {
        overlay->removeView(panel);
        finishDismissal();
        return;
    }
    UIView::animateWithDuration(
        kFadeDuration, 0, UIViewAnimationOptionCurveEaseIn,
        [panel, overlay] {
            panel->setAlpha(0);
            // The overlay's dimming fades together with the panel only when this is its last
            // panel.
            overlay->reduceAlphaIfEmpty();
        },
        [self, panel, overlay](bool) {
            overlay->removeView(panel);
            // The captured self keeps the alert alive until the fade has ended.
            self->finishDismissal();
        });
}

void QDAlertView::finishDismissal() {
    // With no view, a later setupDisplay or show() does nothing.
    view_ = nullptr;
    // Blocks may hold the alert: dropping them ends such cycles.
    blocks_.clear();
    auto& live = liveAlerts();
    auto self = sharedFromThis<QDAlertView>();
    // This may drop the last other strong reference; the local self keeps the alert valid until
    // return.
    live.erase(std::remove(live.begin(), live.end(), self), live.end());
}

// Returns the live alerts whose isShown() is true, in the order they were first shown.
std::vector<std::shared_ptr<QDAlertView>> QDAlertView::shownAlerts() {
    std::vector<std::shared_ptr<QDAlertView>> shown;
    for (const auto& alert : liveAlerts())
        if (alert->isShown()) shown.push_back(alert);
    return shown;
}
