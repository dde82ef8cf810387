/*
 * Implements a single-line editable text control on top of UITextEditingModel. Property setters
 * store values and mark the field for layout or redraw. The responder methods flip editing_,
 * asking the delegate first and then telling the delegate, the notification centre and the
 * control's targets. Typed input arrives through insertText and deleteBackward as a range plus a
 * replacement, which the delegate may veto in userEdit before the model changes. Geometry methods
 * derive the text, side-view and clear-button rects from the bounds; layoutSubviews places the
 * side views, and drawRect paints from those same rects.
 */
#include "platform/ui/UITextField.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/NSAttributedStringDrawing.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UITouch.h"

namespace {

// The clear button is a 19-point square kept 6 points in from the right edge, or 6 points left of
// a shown right view.
constexpr CGFloat kClearButtonSize = 19;
constexpr CGFloat kClearButtonMargin = 6;
// Room between the border and the text, by border style.
constexpr CGFloat kBorderedTextInset = 7;

// A function-local static makes one shared font on first use; setFont falls back to it when given
// nullptr.
const std::shared_ptr<UIFont>& defaultFont() {
    static const auto font = UIFont::systemFontOfSize(12);
    return font;
}

// One bullet per character (code point), so the text's length shows but
// nothing of the text itself.
std::string bullets(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), giving one bullet per
    // code point. Example: a two-byte "é" yields one bullet.
    std::string shown;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) shown += "\xE2\x80\xA2";
    return shown;
}

}  // namespace

UITextField::UITextField() : UITextField(CGRectZero) {}

UITextField::UITextField(CGRect frame)
    : UIControl(frame), font_(defaultFont()), textColor_(UIColor::blackColor()) {
    // The field is not opaque because only some border styles fill the whole bounds, so what lies
    // behind must show through. The redraw content mode repaints the field on a resize instead of
    // stretching it.
    setOpaque(false);
    setContentMode(UIViewContentModeRedraw);
    setContentVerticalAlignment(UIControlContentVerticalAlignmentTop);
}

UITextField::~UITextField() = default;

// Properties.

void UITextField::setText(const std::string& text) {
    // This bypasses the delegate and sends no EditingChanged actions or change notification,
    // unlike userEdit.
    model_.setText(text);
    setNeedsLayout();
    setNeedsDisplay();
}

void UITextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    // drawPlaceholderInRect prefers the attributed placeholder, so it is dropped here or the new
    // plain text would never show.
    attributedPlaceholder_ = nullptr;
    setNeedsDisplay();
}

void UITextField::setAttributedPlaceholder(const std::shared_ptr<const NSAttributedString>& placeholder) {
    // Keeps a copy and mirrors its plain string into placeholder_, so both fields agree; nullptr
    // clears both.
    attributedPlaceholder_ = placeholder ? placeholder->copy() : nullptr;
    placeholder_ = placeholder ? placeholder->string() : std::string();
    setNeedsDisplay();
}

void UITextField::setFont(const std::shared_ptr<UIFont>& font) {
    // nullptr restores the default font instead of being stored, because geometry and drawing
    // dereference font_ without a check.
    font_ = font ? font : defaultFont();
    setNeedsDisplay();
}

void UITextField::setTextColor(const std::shared_ptr<UIColor>& color) {
    // Black replaces nullptr for the same reason: drawTextInRect calls setFill on this colour
    // directly.
    textColor_ = color ? color : UIColor::blackColor();
    setNeedsDisplay();
}

void UITextField::setTextAlignment(NSTextAlignment alignment) {
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void UITextField::setBorderStyle(UITextBorderStyle style) {
    // The border style changes textArea's insets and vertical placement, and the height that
    // sizeThatFits returns.
    borderStyle_ = style;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITextField::setBackground(const std::shared_ptr<UIImage>& image) {
    background_ = image;
    setNeedsDisplay();
}

void UITextField::setLeftView(const std::shared_ptr<UIView>& view) {
    // The old view is detached only while it is still this field's subview. layoutSubviews adds
    // the new one when its mode shows it.
    if (leftView_ && leftView_->superview().get() == this) leftView_->removeFromSuperview();
    leftView_ = view;
    setNeedsLayout();
}

void UITextField::setLeftViewMode(UITextFieldViewMode mode) {
    leftViewMode_ = mode;
    setNeedsLayout();
}

void UITextField::setRightView(const std::shared_ptr<UIView>& view) {
    if (rightView_ && rightView_->superview().get() == this) rightView_->removeFromSuperview();
    rightView_ = view;
    setNeedsLayout();
}

void UITextField::setRightViewMode(UITextFieldViewMode mode) {
    rightViewMode_ = mode;
    setNeedsLayout();
}

// A visible clear button narrows the text area and is painted, so both layout and drawing are
// redone.
void UITextField::setClearButtonMode(UITextFieldViewMode mode) {
    clearButtonMode_ = mode;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITextField::setSecureTextEntry(bool secure) {
    // Secure entry switches displayedText and the caret position to bullets.
    UITextInputTraits::setSecureTextEntry(secure);
    setNeedsDisplay();
}

void UITextField::setSelectedRange(NSRange range) {
    // The model clamps the range to the text and widens it to whole characters.
    model_.setSelectedRange(range);
    setNeedsDisplay();
}

std::string UITextField::displayedText() const { return isSecureTextEntry() ? bullets(text()) : text(); }

bool UITextField::showsInMode(UITextFieldViewMode mode) const {
    switch (mode) {
        case UITextFieldViewModeNever: return false;
        case UITextFieldViewModeWhileEditing: return isEditing();
        case UITextFieldViewModeUnlessEditing: return !isEditing();
        case UITextFieldViewModeAlways: return true;
    }
    // This is reached only by a value outside the enum, which counts as hidden.
    return false;
}

// An empty field never shows the clear button, whatever the mode.
bool UITextField::isClearButtonVisible() const { return showsInMode(clearButtonMode_) && !text().empty(); }

// Editing.

bool UITextField::canBecomeFirstResponder() const { return isEnabled(); }

bool UITextField::becomeFirstResponder() {
    // If the field is already editing it succeeds without asking the delegate again.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holding a strong reference keeps the field alive while the delegate, observers and targets
    // run.
    auto self = sharedFromThis<UITextField>();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    // The delegate is asked before the responder state changes. If the base class refuses,
    // editing_ stays false and no events are sent.
    if (!UIControl::becomeFirstResponder()) return false;
    editing_ = true;
    // This clearing goes straight to the model: the delegate is not asked and no EditingChanged
    // event fires.
    if (clearsOnBeginEditing_) model_.setText("");
    // The caret goes to the end of the text, which may have just been cleared.
    model_.setSelectedRange(NSMakeRange(model_.length(), 0));
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidBeginEditingNotification, self);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    return true;
}

// The responder machinery asks canResign and then resigns: the delegate's
// answer is remembered for that resign so that it is asked once.
bool UITextField::canResignFirstResponder() const {
    auto d = delegate();
    // The answer is stored in endApproved_ so the resign that follows can reuse it.
    endApproved_ = !d || d->textFieldShouldEndEditing(const_cast<UITextField&>(*this));
    return endApproved_;
}

bool UITextField::resignFirstResponder() {
    // When the field is not first responder, the call goes straight to the base with no delegate
    // calls or events.
    if (!isFirstResponder()) return UIControl::resignFirstResponder();
    auto self = sharedFromThis<UITextField>();
    // Reuses the answer from a preceding canResignFirstResponder, or else asks now. The reset
    // makes the next resign ask again.
    const bool approved = endApproved_ || canResignFirstResponder();
    endApproved_ = false;
    if (!approved) return false;
    // If the base refuses, editing_ stays true and no end events are sent.
    if (!UIControl::resignFirstResponder()) return false;
    editing_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidEndEditingNotification, self);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    return true;
}

bool UITextField::userEdit(NSRange range, const std::string& replacement) {
    auto self = sharedFromThis<UITextField>();
    // The delegate sees the range as given, before the model clamps and widens it. A veto returns
    // false and leaves the text unchanged.
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(*this, range, replacement)) return false;
    model_.replace(range, replacement);
    textDidChange();
    return true;
}

void UITextField::textDidChange() {
    setNeedsLayout();
    setNeedsDisplay();
    // EditingChanged actions run before the TextDidChange notification is posted.
    sendActionsForControlEvents(UIControlEventEditingChanged);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidChangeNotification,
                                                                sharedFromThis<NSObject>());
}

void UITextField::insertText(const std::string& text) {
    if (!isEditing()) return;
    // A lone line break is the return key and inserts nothing. Longer text that contains breaks is
    // flattened instead.
    if (text == "\n" || text == "\r") return pressReturn();
    // A field holds one line: line breaks pasted or typed in become spaces.
    std::string line = text;
    // Each break becomes one space, so "a\r\nb" turns into "a  b" with two spaces.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    // Typing replaces the current selection, or inserts at the caret when the selection is empty.
    userEdit(model_.rangeForInsertion(), line);
}

void UITextField::deleteBackward() {
    if (!isEditing()) return;
    const NSRange range = model_.rangeForDeleteBackward();
    // With an empty selection at the start of the text there is nothing to delete, and the
    // delegate is not asked.
    if (range.length == 0) return;
    userEdit(range, "");
}

void UITextField::pressReturn() {
    auto self = sharedFromThis<UITextField>();
    // The delegate's answer is not used; it may itself end editing, which the next check catches.
    if (auto d = delegate()) d->textFieldShouldReturn(*this);
    if (!isEditing()) return;
    // Whether any target listens for EditingDidEndOnExit is read before those actions run. Only
    // then does the return key resign.
    const bool endsOnExit = allControlEvents() & UIControlEventEditingDidEndOnExit;
    sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
    if (endsOnExit && isFirstResponder()) resignFirstResponder();
}

bool UITextField::clear() {
    auto self = sharedFromThis<UITextField>();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return false;
    // An empty field returns true without events. A non-empty one is cleared without asking
    // textFieldShouldChangeCharactersInRange.
    if (text().empty()) return true;
    model_.setText("");
    textDidChange();
    return true;
}

void UITextField::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // The tracking state is read before the base class handles the lift.
    const bool tracked = isTracking();
    UIControl::touchesEnded(touches, event);
    if (!tracked || touches.empty() || !isEnabled()) return;
    const CGPoint p = touches.front()->locationInView(this);
    // A lift outside the bounds does nothing.
    if (!CGRectContainsPoint(bounds(), p)) return;
    // The hit area grows by 6 points on every side: a 19-point button answers across 31 points.
    // Tapping it clears the text without starting editing.
    if (isClearButtonVisible() && CGRectContainsPoint(CGRectInset(clearButtonRectForBounds(bounds()), -6, -6), p)) {
        clear();
        return;
    }
    // A tap anywhere else starts editing if it has not started.
    if (!isEditing()) becomeFirstResponder();
}

// Geometry.

CGRect UITextField::borderRectForBounds(CGRect bounds) const { return bounds; }

CGRect UITextField::clearButtonRectForBounds(CGRect bounds) const {
    CGFloat right = CGRectGetMaxX(bounds) - kClearButtonMargin;
    if (rightView_ && showsInMode(rightViewMode_)) right = rightViewRectForBounds(bounds).origin.x - kClearButtonMargin;
    // Example: for bounds {0, 0, 200, 31} the button is at x 175, y floor(12 / 2) = 6. A shown
    // right view 20 points wide moves it to x 155.
    return CGRectMake(right - kClearButtonSize, bounds.origin.y + std::floor((bounds.size.height - kClearButtonSize) / 2),
                      kClearButtonSize, kClearButtonSize);
}

CGRect UITextField::leftViewRectForBounds(CGRect bounds) const {
    if (!leftView_) return CGRectZero;
    // The side views keep their own size and are centred vertically; the left one sits at the left
    // edge.
    const CGSize size = leftView_->bounds().size;
    return CGRectMake(bounds.origin.x, bounds.origin.y + std::floor((bounds.size.height - size.height) / 2), size.width,
                      size.height);
}

CGRect UITextField::rightViewRectForBounds(CGRect bounds) const {
    if (!rightView_) return CGRectZero;
    const CGSize size = rightView_->bounds().size;
    return CGRectMake(CGRectGetMaxX(bounds) - size.width,
                      bounds.origin.y + std::floor((bounds.size.height - size.height) / 2), size.width, size.height);
}

// The room for text: inside the border, beside the side views and the clear button.
CGRect UITextField::textArea(CGRect bounds) const {
    CGRect area = bounds;
    if (borderStyle_ != UITextBorderStyleNone) area = CGRectInset(area, kBorderedTextInset, 0);
    CGFloat left = area.origin.x;
    CGFloat right = CGRectGetMaxX(area);
    if (leftView_ && showsInMode(leftViewMode_)) left = std::max(left, CGRectGetMaxX(leftViewRectForBounds(bounds)));
    if (rightView_ && showsInMode(rightViewMode_)) right = std::min(right, rightViewRectForBounds(bounds).origin.x);
    // Keeps a 2-point gap before the clear button.
    if (isClearButtonVisible()) right = std::min(right, clearButtonRectForBounds(bounds).origin.x - 2);
    area.origin.x = left;
    // The width stays at zero or more when the side views and the button overlap.
    area.size.width = std::max<CGFloat>(0, right - left);
    // The line of text, placed by the vertical alignment (a rounded field centres it).
    const CGFloat line = std::ceil(font_->lineHeight());
    const bool centred = borderStyle_ == UITextBorderStyleRoundedRect ||
                         contentVerticalAlignment() == UIControlContentVerticalAlignmentCenter;
    if (centred) area.origin.y += std::floor((area.size.height - line) / 2);
    else if (contentVerticalAlignment() == UIControlContentVerticalAlignmentBottom)
        area.origin.y = CGRectGetMaxY(area) - line;
    else if (borderStyle_ != UITextBorderStyleNone)
        area.origin.y += 4;
    // The area is at most one line tall.
    area.size.height = std::min(area.size.height, line);
    return area;
}

CGRect UITextField::textRectForBounds(CGRect bounds) const { return textArea(bounds); }
// The placeholder and editing rects both follow textRectForBounds.
CGRect UITextField::placeholderRectForBounds(CGRect bounds) const { return textRectForBounds(bounds); }
CGRect UITextField::editingRectForBounds(CGRect bounds) const { return textRectForBounds(bounds); }

// The modes depend on isEditing, which is why beginning and ending editing call setNeedsLayout. A
// side view is added when its mode shows it and removed when it does not.
void UITextField::layoutSubviews() {
    const CGRect b = bounds();
    if (leftView_) {
        if (showsInMode(leftViewMode_)) {
            if (leftView_->superview().get() != this) addSubview(leftView_);
            leftView_->setFrame(leftViewRectForBounds(b));
        } else if (leftView_->superview().get() == this) {
            leftView_->removeFromSuperview();
        }
    }
    if (rightView_) {
        if (showsInMode(rightViewMode_)) {
            if (rightView_->superview().get() != this) addSubview(rightView_);
            rightView_->setFrame(rightViewRectForBounds(b));
        } else if (rightView_->superview().get() == this) {
            rightView_->removeFromSuperview();
        }
    }
}

CGSize UITextField::sizeThatFits(CGSize size) const {
    // Bordered styles add 14 points to one line's height. Example: a 15-point line gives 29. A
    // width of 0 or less keeps the current bounds width.
    const CGFloat height = std::ceil(font_->lineHeight()) + (borderStyle_ == UITextBorderStyleNone ? 0 : 14);
    return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, height);
}

// Drawing.

void UITextField::drawBorder(CGRect b) {
    // The background image is drawn only when there is no border.
    switch (borderStyle_) {
        case UITextBorderStyleNone:
            if (background_) background_->drawInRect(b);
            break;
        case UITextBorderStyleLine:
            UIColor::blackColor()->setStroke();
            // Strokes are centred on the path, so the half-point inset keeps the 1-point line
            // inside the bounds.
            UIBezierPath::bezierPathWithRect(CGRectInset(b, 0.5, 0.5))->stroke();
            break;
        case UITextBorderStyleBezel: {
            UIColor::whiteColor()->setFill();
            UIBezierPath::bezierPathWithRect(b)->fill();
            UIColor::colorWithWhite(0.45, 1)->setStroke();
            auto path = UIBezierPath::bezierPathWithRect(CGRectInset(b, 0.5, 0.5));
            path->setLineWidth(1);
            path->stroke();
            break;
        }
        case UITextBorderStyleRoundedRect: {
            auto path = UIBezierPath::bezierPathWithRoundedRect(CGRectInset(b, 0.5, 0.5), 6);
            // White inside, unless the field was given a colour of its own.
            CGFloat red = 0, green = 0, blue = 0, alpha = 0;
            // A background colour that is missing, fully transparent, or not readable through
            // getRed counts as none, and the field is filled white.
            const bool coloured = backgroundColor() && backgroundColor()->getRed(&red, &green, &blue, &alpha) &&
                                  alpha > 0;
            (coloured ? backgroundColor() : UIColor::whiteColor())->setFill();
            path->fill();
            UIColor::colorWithWhite(0.6, 1)->setStroke();
            path->setLineWidth(1);
            path->stroke();
            break;
        }
    }
}

void UITextField::drawClearButton(CGRect rect) {
    UIColor::colorWithWhite(0.7, 1)->setFill();
    UIBezierPath::bezierPathWithOvalInRect(rect)->fill();
    UIColor::whiteColor()->setStroke();
    auto cross = UIBezierPath::bezierPath();
    // Insetting the 19-point rect by 6 leaves a 7-point square for the cross.
    const CGRect inner = CGRectInset(rect, 6, 6);
    cross->moveToPoint(inner.origin);
    cross->addLineToPoint(CGPointMake(CGRectGetMaxX(inner), CGRectGetMaxY(inner)));
    cross->moveToPoint(CGPointMake(CGRectGetMaxX(inner), inner.origin.y));
    cross->addLineToPoint(CGPointMake(inner.origin.x, CGRectGetMaxY(inner)));
    cross->setLineWidth(1.5);
    cross->stroke();
}

// Where the line of text starts in rect: by the alignment, or, while
// editing a text too long for the field, moved left so that its end (where
// typing goes) shows.
CGFloat UITextField::lineStart(CGRect rect) const {
    const CGFloat whole = sizeWithFont(displayedText(), font_).width;
    if (isEditing() && whole > rect.size.width - 2) return CGRectGetMaxX(rect) - 2 - whole;
    if (textAlignment_ == NSTextAlignmentCenter) return rect.origin.x + std::floor((rect.size.width - whole) / 2);
    if (textAlignment_ == NSTextAlignmentRight) return CGRectGetMaxX(rect) - whole;
    return rect.origin.x;
}

void UITextField::drawTextInRect(CGRect rect) {
    const std::string shown = displayedText();
    // An empty text draws nothing here; drawRect draws the placeholder in that case.
    if (shown.empty()) return;
    textColor_->setFill();
    if (!isEditing()) {
        ::drawInRect(shown, rect, font_, NSLineBreakByTruncatingTail, textAlignment_);
        return;
    }
    auto context = UIGraphicsGetCurrentContext();
    // The clip hides the part of a long line scrolled past the left edge. Saving and restoring the
    // state keeps the clip from affecting the clear button and caret drawn later.
    context->saveGState();
    context->clipToRect(rect);
    ::drawAtPoint(shown, CGPointMake(lineStart(rect), rect.origin.y), font_);
    context->restoreGState();
}

void UITextField::drawPlaceholderInRect(CGRect rect) {
    if (attributedPlaceholder_) {
        // The attributed placeholder uses its own attributes; the field's font, colour and
        // alignment are ignored.
        NSAttributedStringDrawInRect(attributedPlaceholder_, rect, 1, NSLineBreakByTruncatingTail);
        return;
    }
    if (placeholder_.empty()) return;
    UIColor::colorWithWhite(0.7, 1)->setFill();
    ::drawInRect(placeholder_, rect, font_, NSLineBreakByTruncatingTail, textAlignment_);
}

// The insertion point: a thin bar after the text before it (bullets when secure).
void UITextField::drawCaret(CGRect textRect) {
    // Only the selection's location is used, so a selection with a length shows as a caret at its
    // start.
    const std::size_t caretAt = model_.selectedRange().location;
    const std::string before = isSecureTextEntry() ? bullets(NSString::substringToIndex(text(), caretAt))
                                                   : NSString::substringToIndex(text(), caretAt);
    // The caret is clamped to 2 points inside the right edge, so it stays visible when a long line
    // is clipped.
    const CGFloat x = std::min(CGRectGetMaxX(textRect) - 2, lineStart(textRect) + sizeWithFont(before, font_).width);
    UIColor::colorWithRed(0.26, 0.42, 0.95, 1)->setFill();
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(x, textRect.origin.y, 2, textRect.size.height));
}

void UITextField::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    // Without a current graphics context nothing is drawn.
    if (!context) return;
    const CGRect b = bounds();
    context->saveGState();
    // Painting goes back to front: border, then text or placeholder, then the clear button, then
    // the caret on top.
    drawBorder(borderRectForBounds(b));
    // The placeholder shows whenever the text is empty, even while editing.
    if (text().empty()) {
        drawPlaceholderInRect(placeholderRectForBounds(b));
    } else {
        drawTextInRect(isEditing() ? editingRectForBounds(b) : textRectForBounds(b));
    }
    if (isClearButtonVisible()) drawClearButton(clearButtonRectForBounds(b));
    if (isEditing()) drawCaret(editingRectForBounds(b));
    context->restoreGState();
}
