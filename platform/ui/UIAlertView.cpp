/*
 * Draws and drives a modal alert panel. It keeps the title, message, button titles and typed field
 * text, and builds one Layout from them that sizing, drawing and hit-testing all share, so the
 * drawn buttons are the ones that get tapped. show hands the alert to the shared UIAlertOverlay
 * and animates it in. A tap or cancel goes through the delegate and then
 * dismissWithClickedButtonIndex, whose fade ends in finishDismissal, which removes the alert from
 * the overlay. The visible_ and dismissing_ flags gate every entry point, so repeated calls, or
 * calls made from inside delegate callbacks, return early.
 */
#include "platform/ui/UIAlertView.h"

#include <algorithm>

#include "platform/foundation/NSException.h"
#include "platform/graphics/CGAffineTransform.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/AlertTextLimit.h"
#include "platform/ui/UIAlertOverlay.h"
#include "platform/ui/UITouch.h"

namespace {

// Panel width in points; the text and fields span kWidth - 2 * kMargin = 252 points.
constexpr CGFloat kWidth = 284;
constexpr CGFloat kMargin = 16;
constexpr CGFloat kButtonHeight = 44;
constexpr CGFloat kFieldHeight = 30;
constexpr CGFloat kCornerRadius = 12;
// Seconds, used for both the pop-in and the fade-out.
constexpr double kAnimationDuration = 0.2;

std::shared_ptr<UIFont> titleFont() { return UIFont::boldSystemFontOfSize(17); }
std::shared_ptr<UIFont> messageFont() { return UIFont::systemFontOfSize(15); }
std::shared_ptr<UIFont> buttonFont(bool bold) { return bold ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17); }

// Wrapped height at the panel's text width, with 1000 points as a ceiling. Empty text gives zero,
// so layout leaves out its rect and the gap under it.
CGFloat textHeight(const std::string& text, const std::shared_ptr<UIFont>& font) {
    if (text.empty()) return 0;
    return sizeWithFont(text, font, CGSizeMake(kWidth - 2 * kMargin, 1000)).height;
}

// How many text fields each style puts under the message; the default style has none.
long fieldCount(UIAlertViewStyle style) {
    switch (style) {
        case UIAlertViewStyleSecureTextInput:
        case UIAlertViewStylePlainTextInput: return 1;
        case UIAlertViewStyleLoginAndPasswordInput: return 2;
        default: return 0;
    }
}

// Only the secure style's field and the login style's second field hide their text.
bool isSecureField(UIAlertViewStyle style, long index) {
    return style == UIAlertViewStyleSecureTextInput || (style == UIAlertViewStyleLoginAndPasswordInput && index == 1);
}

// Characters (code points) of UTF-8 text, for the dots of a secure field.
std::size_t characterCount(const std::string& text) {
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so each code point counts
    // once: a two-byte character counts 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void fillRect(CGRect rect, const std::shared_ptr<UIColor>& color) {
    color->setFill();
    UIBezierPath::bezierPathWithRect(rect)->fill();
}

}  // namespace

// The default cancel path reports the cancel button index, which is -1 when the alert has none.
void UIAlertViewDelegate::alertViewCancel(UIAlertView& alertView) {
    alertViewClickedButtonAtIndex(alertView, alertView.cancelButtonIndex());
}

// Geometry of one layout pass in the panel's coordinates; rects of absent parts keep their zero
// default.
struct UIAlertView::Layout {
    CGSize size;
    CGRect titleRect;
    CGRect messageRect;
    std::vector<CGRect> fieldRects;
    std::vector<CGRect> buttonRects;  // by button index
    std::vector<CGRect> separators;
};

UIAlertView::UIAlertView() {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

// The cancel button is added before the others, so when it is given it is index 0.
UIAlertView::UIAlertView(std::string title, std::string message, std::shared_ptr<UIAlertViewDelegate> delegate,
                         std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : UIAlertView() {
    // Both texts go through limitAlertText here and in every setter.
    title_ = limitAlertText(title);
    message_ = limitAlertText(message);
    delegate_.set(delegate);
    if (!cancelButtonTitle.empty()) cancelButtonIndex_ = addButtonWithTitle(std::move(cancelButtonTitle));
    for (auto& other : otherButtonTitles) addButtonWithTitle(std::move(other));
}

UIAlertView::~UIAlertView() = default;

void UIAlertView::setTitle(std::string title) {
    title_ = limitAlertText(title);
    setNeedsDisplay();
    // A shown alert may change height, so the overlay re-centres it with the new size.
    if (visible_) UIAlertOverlay::shared().relayout();
}

void UIAlertView::setMessage(std::string message) {
    message_ = limitAlertText(message);
    setNeedsDisplay();
    if (visible_) UIAlertOverlay::shared().relayout();
}

void UIAlertView::setAlertViewStyle(UIAlertViewStyle style) {
    style_ = style;
    // Resets the typed text to one empty string per field of the new style, dropping whatever was
    // typed before.
    fieldTexts_.assign(static_cast<std::size_t>(fieldCount(style)), std::string());
    setNeedsDisplay();
}

long UIAlertView::addButtonWithTitle(std::string title) {
    buttonTitles_.push_back(std::move(title));
    setNeedsDisplay();
    // The new button's index is its position in buttonTitles_.
    return numberOfButtons() - 1;
}

std::string UIAlertView::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return buttonTitles_[static_cast<std::size_t>(index)];
}

void UIAlertView::setCancelButtonIndex(long index) {
    // Any out-of-range index, negative ones included, means there is no cancel button.
    cancelButtonIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    setNeedsDisplay();
}

// Returns the lowest index that is not the cancel button: 1 when cancel is at 0, 0 when there is
// no cancel, and -1 when the only button is the cancel one or there are none.
long UIAlertView::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex_) return i;
    return -1;
}

std::string UIAlertView::textAtIndex(long index) const {
    if (index < 0 || index >= static_cast<long>(fieldTexts_.size())) return {};
    return fieldTexts_[static_cast<std::size_t>(index)];
}

void UIAlertView::setTextAtIndex(long index, std::string text) {
    // Writes to a field the style lacks are ignored; the delegate is not asked about the first
    // other button here.
    if (index < 0 || index >= static_cast<long>(fieldTexts_.size())) return;
    fieldTexts_[static_cast<std::size_t>(index)] = std::move(text);
    setNeedsDisplay();
}

// Geometry.

UIAlertView::Layout UIAlertView::layout(CGFloat maxHeight) const {
    // Lays out with the full message first and shortens the message only when a positive maxHeight
    // is exceeded, by exactly the overshoot but never below one line. Example: natural height 600,
    // room 500, a 400-point message with 18-point lines gives a 300-point message and a panel 500
    // tall. When the overshoot is larger than the message, one line is kept and the panel stays
    // taller than the room.
    const CGFloat messageHeight = textHeight(message_, messageFont());
    Layout natural = layoutWithMessageHeight(messageHeight);
    if (maxHeight <= 0 || natural.size.height <= maxHeight || messageHeight <= 0) return natural;
    // Too tall for the room it has: the message gives up lines (ending in
    // "…") so that the buttons stay on the screen.
    const CGFloat oneLine = std::min(messageHeight, messageFont()->lineHeight());
    return layoutWithMessageHeight(std::max(oneLine, messageHeight - (natural.size.height - maxHeight)));
}

UIAlertView::Layout UIAlertView::layoutWithMessageHeight(CGFloat messageHeight) const {
    Layout layout;
    const CGFloat textWidth = kWidth - 2 * kMargin;
    // Example with a 20-point title, a 36-point message, no fields and two buttons: y runs 20, 46,
    // 82, then 98 after the 16-point gap; the buttons end at 142, so the panel is 284 by 142.
    CGFloat y = 20;
    if (const CGFloat h = textHeight(title_, titleFont()); h > 0) {
        layout.titleRect = CGRectMake(kMargin, y, textWidth, h);
        y += h + 6;
    }
    if (const CGFloat h = messageHeight; h > 0) {
        layout.messageRect = CGRectMake(kMargin, y, textWidth, h);
        y += h;
    }
    // This gap under the text block is added even when the title and message are both empty.
    y += 16;
    for (long i = 0; i < fieldCount(style_); ++i) {
        layout.fieldRects.push_back(CGRectMake(kMargin, y, textWidth, kFieldHeight));
        y += kFieldHeight + 6;
    }
    // Extra space under the last field, before the buttons.
    if (fieldCount(style_) > 0) y += 8;

    const long count = numberOfButtons();
    // Sized to every button first, so each index has a slot whichever arrangement fills it.
    layout.buttonRects.assign(static_cast<std::size_t>(count), CGRectZero);
    if (count == 2) {
        // Side by side, the cancel button (when there is one) on the left.
        const long left = cancelButtonIndex_ == 1 ? 1 : 0;
        layout.buttonRects[static_cast<std::size_t>(left)] = CGRectMake(0, y, kWidth / 2, kButtonHeight);
        layout.buttonRects[static_cast<std::size_t>(1 - left)] = CGRectMake(kWidth / 2, y, kWidth / 2, kButtonHeight);
        layout.separators.push_back(CGRectMake(0, y, kWidth, 0.5));
        layout.separators.push_back(CGRectMake(kWidth / 2, y, 0.5, kButtonHeight));
        y += kButtonHeight;
    } else {
        // Stacked in index order, the cancel button last.
        std::vector<long> order;
        // Example: three buttons with cancel at 0 stack in the order 1, 2, 0, each a full-width
        // row with a hairline above it.
        for (long i = 0; i < count; ++i)
            if (i != cancelButtonIndex_) order.push_back(i);
        if (cancelButtonIndex_ >= 0) order.push_back(cancelButtonIndex_);
        for (long index : order) {
            layout.separators.push_back(CGRectMake(0, y, kWidth, 0.5));
            layout.buttonRects[static_cast<std::size_t>(index)] = CGRectMake(0, y, kWidth, kButtonHeight);
            y += kButtonHeight;
        }
    }
    // With no buttons, a little bottom padding takes their place.
    if (count == 0) y += 4;
    layout.size = CGSizeMake(kWidth, y);
    return layout;
}

// Only the height of the offered size counts; the width is always kWidth.
CGSize UIAlertView::sizeThatFits(CGSize size) const { return layout(size.height).size; }

long UIAlertView::buttonAt(CGPoint point) const {
    // Laying out within the view's own height repeats the geometry the view was sized to, so the
    // hit rects match what drawRect drew. Returns -1 when the point is off every button.
    const Layout l = layout(bounds().size.height);
    for (std::size_t i = 0; i < l.buttonRects.size(); ++i)
        if (CGRectContainsPoint(l.buttonRects[i], point)) return static_cast<long>(i);
    return -1;
}

bool UIAlertView::isButtonEnabled(long index) const {
    // Out-of-range indices, -1 included, are disabled. The first other button follows the
    // delegate's last answer.
    return index >= 0 && index < numberOfButtons() && (index != firstOtherButtonIndex() || firstOtherButtonEnabled_);
}

// Drawing.

void UIAlertView::drawRect(CGRect) {
    // The view is clear and not opaque, so only the rounded, nearly opaque panel shows and its
    // corners stay see-through.
    const Layout l = layout(bounds().size.height);
    const CGRect panel = CGRectMake(0, 0, l.size.width, l.size.height);
    UIColor::colorWithWhite(0.97, 0.98)->setFill();
    UIBezierPath::bezierPathWithRoundedRect(panel, kCornerRadius)->fill();

    UIColor::blackColor()->setFill();
    // The title wraps freely; the message truncates its tail, so a shortened layout ends in an
    // ellipsis.
    if (!title_.empty()) drawInRect(title_, l.titleRect, titleFont(), NSLineBreakByWordWrapping, NSTextAlignmentCenter);
    UIColor::colorWithWhite(0.15, 1)->setFill();
    if (!message_.empty())
        drawInRect(message_, l.messageRect, messageFont(), NSLineBreakByTruncatingTail, NSTextAlignmentCenter);

    for (std::size_t i = 0; i < l.fieldRects.size(); ++i) {
        const CGRect field = l.fieldRects[i];
        // A grey rect under a white rect inset by half a point draws the field's hairline border.
        fillRect(field, UIColor::colorWithWhite(0.75, 1));
        fillRect(CGRectInset(field, 0.5, 0.5), UIColor::whiteColor());
        const std::string& text = fieldTexts_[i];
        const bool secure = isSecureField(style_, static_cast<long>(i));
        std::string shown;
        if (text.empty()) {
            UIColor::colorWithWhite(0.7, 1)->setFill();
            // Placeholders exist only in the login style; empty fields of the other styles show
            // nothing.
            shown = style_ == UIAlertViewStyleLoginAndPasswordInput ? (i == 0 ? "Login" : "Password") : "";
        } else {
            UIColor::blackColor()->setFill();
            if (secure)
                for (std::size_t c = 0; c < characterCount(text); ++c) shown += "\u2022";
            else
                shown = text;
        }
        // Truncating the head keeps the end of long input in view.
        drawInRect(shown, CGRectInset(field, 6, 6), UIFont::systemFontOfSize(14), NSLineBreakByTruncatingHead);
    }

    for (const CGRect& line : l.separators) fillRect(line, UIColor::colorWithWhite(0.78, 1));
    for (long i = 0; i < numberOfButtons(); ++i) {
        const CGRect rect = l.buttonRects[static_cast<std::size_t>(i)];
        // The highlight is inset half a point vertically so the separators stay visible over it.
        if (i == highlightedButton_) fillRect(CGRectInset(rect, 0, 0.5), UIColor::colorWithWhite(0.87, 1));
        if (isButtonEnabled(i))
            UIColor::colorWithRed(0, 0.48, 1, 1)->setFill();
        else
            UIColor::colorWithWhite(0.7, 1)->setFill();
        // The cancel title is bold and the others regular. Each title is centred vertically on its
        // font's line height and truncated in the middle.
        const auto font = buttonFont(i == cancelButtonIndex_);
        const CGFloat h = font->lineHeight();
        drawInRect(buttonTitles_[static_cast<std::size_t>(i)],
                   CGRectMake(rect.origin.x + 8, rect.origin.y + (rect.size.height - h) / 2, rect.size.width - 16, h + 2),
                   font, NSLineBreakByTruncatingMiddle, NSTextAlignmentCenter);
    }
}

// Typing.

bool UIAlertView::canBecomeFirstResponder() const { return fieldCount(style_) > 0; }

// Reads the active field; false when the style has no fields.
bool UIAlertView::hasText() const { return !textAtIndex(activeField_).empty(); }

void UIAlertView::insertText(const std::string& text) {
    // Typing does nothing when the style has no field at the active index, as with the default
    // style.
    if (activeField_ >= static_cast<long>(fieldTexts_.size())) return;
    // Return moves from field 0 to field 1 and stays on the last field; it is never added as text.
    if (text == "\n") {
        if (activeField_ + 1 < static_cast<long>(fieldTexts_.size())) ++activeField_;
        setNeedsDisplay();
        return;
    }
    fieldTexts_[static_cast<std::size_t>(activeField_)] += text;
    textChanged();
}

void UIAlertView::deleteBackward() {
    if (activeField_ >= static_cast<long>(fieldTexts_.size())) return;
    std::string& text = fieldTexts_[static_cast<std::size_t>(activeField_)];
    if (text.empty()) return;
    // Stopping at index 0 means text made only of continuation bytes is cleared completely.
    std::size_t cut = text.size() - 1;
    while (cut > 0 && (text[cut] & 0xC0) == 0x80) --cut;  // the whole last character
    text.erase(cut);
    textChanged();
}

void UIAlertView::textChanged() {
    if (auto delegate = delegate_.target(); delegate && visible_)
        firstOtherButtonEnabled_ = delegate->alertViewShouldEnableFirstOtherButton(*this);
    setNeedsDisplay();
}

// Showing and dismissing.

void UIAlertView::show() {
    if (visible_ || dismissing_) return;  // shown already, or still fading out
    // The animation blocks capture this pointer, which keeps the alert alive until both blocks
    // have run. An alert not made with make_shared has no such pointer.
    auto self = sharedFromThis<UIAlertView>();
    if (!self) NSException::raise(NSInternalInconsistencyException, "An alert view must be made with std::make_shared.");
    auto delegate = delegate_.target();
    // willPresentAlertView runs before visible_ is set, so the alert still reports itself as not
    // visible to it.
    if (delegate) delegate->willPresentAlertView(*this);
    visible_ = true;
    dismissing_ = false;
    highlightedButton_ = -1;
    // Asked after visible_ is set; with no delegate the button starts enabled.
    firstOtherButtonEnabled_ = delegate ? delegate->alertViewShouldEnableFirstOtherButton(*this) : true;
    activeField_ = 0;
    setNeedsDisplay();
    // From here the overlay holds its own strong reference until finishDismissal removes it.
    UIAlertOverlay::shared().push(self);
    if (canBecomeFirstResponder()) becomeFirstResponder();

    // Starts transparent and 15 percent larger, then animates to full opacity and normal scale.
    setAlpha(0);
    setTransform(CGAffineTransformMakeScale(1.15, 1.15));
    UIView::animateWithDuration(
        kAnimationDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [self] {
            self->setAlpha(1);
            self->setTransform(CGAffineTransformIdentity);
        },
        [self](bool) {
            // A dismissal started during the pop-in skips didPresentAlertView.
            if (!self->visible_ || self->dismissing_) return;
            if (auto delegate = self->delegate_.target()) delegate->didPresentAlertView(*self);
        });
}

void UIAlertView::clickButtonAtIndex(long buttonIndex) {
    // Taps on disabled buttons are ignored, including the first other button while the delegate
    // disables it.
    if (!visible_ || dismissing_ || !isButtonEnabled(buttonIndex)) return;
    auto self = sharedFromThis<UIAlertView>();  // the delegate may let go of the alert
    if (auto delegate = delegate_.target()) delegate->alertViewClickedButtonAtIndex(*this, buttonIndex);
    // If the delegate already dismissed the alert, this call finds the flags changed and does
    // nothing.
    dismissWithClickedButtonIndex(buttonIndex, true);
}

void UIAlertView::cancel() {
    if (!visible_ || dismissing_) return;
    auto self = sharedFromThis<UIAlertView>();
    if (auto delegate = delegate_.target()) delegate->alertViewCancel(*this);
    // Not animated. A click reaches alertViewClickedButtonAtIndex only through the default
    // alertViewCancel.
    dismissWithClickedButtonIndex(cancelButtonIndex_, false);
}

void UIAlertView::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
    if (!visible_ || dismissing_) return;
    auto self = sharedFromThis<UIAlertView>();
    // The flags change before the delegate runs, so a show or dismiss from inside
    // alertViewWillDismissWithButtonIndex returns early.
    dismissing_ = true;
    visible_ = false;
    if (auto delegate = delegate_.target()) delegate->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
    if (isFirstResponder()) resignFirstResponder();
    if (!animated) {
        finishDismissal(buttonIndex);
        return;
    }
    // Taps do not reach the panel while it fades.
    setUserInteractionEnabled(false);
    UIView::animateWithDuration(
        kAnimationDuration, 0, UIViewAnimationOptionCurveEaseIn, [self] { self->setAlpha(0); },
        [self, buttonIndex](bool) { self->finishDismissal(buttonIndex); });
}

void UIAlertView::finishDismissal(long buttonIndex) {
    auto self = sharedFromThis<UIAlertView>();
    // Removal may drop the overlay's reference; the local self keeps the alert alive through the
    // rest of this method.
    UIAlertOverlay::shared().remove(self);
    // Alpha, transform and interaction are reset so that a later show starts from the same state
    // as the first.
    setAlpha(1);
    setTransform(CGAffineTransformIdentity);
    setUserInteractionEnabled(true);
    highlightedButton_ = -1;
    // dismissing_ is cleared before alertViewDidDismissWithButtonIndex, so the delegate can show
    // the alert again from there.
    dismissing_ = false;
    if (auto delegate = delegate_.target()) delegate->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
}

// Touches.

void UIAlertView::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    const CGPoint point = touches.front()->locationInView(this);
    const Layout l = layout(bounds().size.height);
    // A touch on a field makes that field active and starts typing if the alert is not first
    // responder yet.
    for (std::size_t i = 0; i < l.fieldRects.size(); ++i)
        if (CGRectContainsPoint(l.fieldRects[i], point)) {
            activeField_ = static_cast<long>(i);
            if (!isFirstResponder()) becomeFirstResponder();
        }
    highlightedButton_ = buttonAt(point);
    // Disabled buttons never highlight, so touchesEnded never clicks them.
    if (!isButtonEnabled(highlightedButton_)) highlightedButton_ = -1;
    setNeedsDisplay();
}

void UIAlertView::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    const long under = buttonAt(touches.front()->locationInView(this));
    // The highlight stays only while the finger is over the button it started on. Once the finger
    // leaves, highlightedButton_ becomes -1 and moving back does not restore it.
    const long highlighted = under == highlightedButton_ ? under : -1;
    if (highlighted != highlightedButton_) {
        highlightedButton_ = highlighted;
        setNeedsDisplay();
    }
}

void UIAlertView::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    const long pressed = highlightedButton_;
    highlightedButton_ = -1;
    setNeedsDisplay();
    // Clicks only when the finger lifts over the same button that was still highlighted.
    if (pressed >= 0 && buttonAt(touches.front()->locationInView(this)) == pressed) clickButtonAtIndex(pressed);
}

void UIAlertView::touchesCancelled(const UITouchSet&, UIEvent*) {
    highlightedButton_ = -1;
    setNeedsDisplay();
}
