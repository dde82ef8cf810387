/*
 * Implements a multi-line editable view that keeps its text and selection in a UITextEditingModel.
 * It lays the text out as one word-wrapped attributed string, inset by kTextInset on every side,
 * and scrolls it vertically by shifting the drawing up by contentOffset_. Editing begins on a tap
 * or becomeFirstResponder, and the delegate can refuse it. Typing goes from insertText and
 * deleteBackward into userEdit, which asks the delegate, applies the change, scrolls the caret
 * into view and reports it. Under secure entry, bullets replace the text wherever it is measured
 * or drawn, so caret indices are recomputed in the bullet string.
 */
#include "platform/ui/UITextView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/NSAttributedStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/ui/UITouch.h"

namespace {

const std::shared_ptr<UIFont>& defaultFont() {
    // This font is created once, on first use, and every view with no font of its own shares it.
    static const auto font = UIFont::systemFontOfSize(12);
    return font;
}

std::string bullets(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        // A byte is a UTF-8 lead byte unless its top two bits are 10, so each character adds one
        // bullet and continuation bytes add nothing. For example, a two-byte "é" gives one bullet,
        // and line breaks are kept so the line count stays the same.
        if (c == '\n') shown += '\n';
        else if ((c & 0xC0) != 0x80) shown += "\xE2\x80\xA2";
    }
    return shown;
}

}  // namespace

UITextView::UITextView() : UITextView(CGRectZero) {}

UITextView::UITextView(CGRect frame) : UIView(frame), font_(defaultFont()), textColor_(UIColor::blackColor()) {
    setBackgroundColor(UIColor::whiteColor());
    // Redraw mode repaints on resize rather than stretching the old image. Clipping hides the
    // lines that scrolling moves outside the bounds.
    setContentMode(UIViewContentModeRedraw);
    setClipsToBounds(true);
}

UITextView::~UITextView() = default;

void UITextView::setText(const std::string& text) {
    model_.setText(text);
    setNeedsDisplay();
}

void UITextView::setFont(const std::shared_ptr<UIFont>& font) {
    // Passing nullptr restores the shared default font, so font_ is never null when text is
    // styled.
    font_ = font ? font : defaultFont();
    setNeedsDisplay();
}

void UITextView::setTextColor(const std::shared_ptr<UIColor>& color) {
    textColor_ = color ? color : UIColor::blackColor();
    setNeedsDisplay();
}

void UITextView::setTextAlignment(NSTextAlignment alignment) {
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void UITextView::setEditable(bool editable) {
    editable_ = editable;
    // Resigning asks the delegate's should-end, so a view made read-only can still remain first
    // responder if the delegate refuses.
    if (!editable && isFirstResponder()) resignFirstResponder();
}

void UITextView::setSecureTextEntry(bool secure) {
    UITextInputTraits::setSecureTextEntry(secure);
    setNeedsDisplay();
}

void UITextView::setSelectedRange(NSRange range) {
    model_.setSelectedRange(range);
    setNeedsDisplay();
}

void UITextView::setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }

void UITextView::setContentOffset(CGPoint offset) {
    // The offset is clamped to 0 up to the content height minus the visible height, and x is
    // always 0. For example, content 300 tall in bounds 200 tall allows at most 100, so 150
    // becomes 100 and -20 becomes 0. When the content is shorter than the bounds, the limit is 0.
    const CGFloat most = std::max<CGFloat>(0, contentSize().height - bounds().size.height);
    contentOffset_ = CGPointMake(0, std::clamp<CGFloat>(offset.y, 0, most));
    setNeedsDisplay();
}

std::string UITextView::displayedText() const { return isSecureTextEntry() ? bullets(text()) : text(); }

// A new string is built on every call. It carries the font, the colour and a paragraph style
// holding the alignment, so drawing, measuring and caret lookup all lay out the text the same way.
std::shared_ptr<NSAttributedString> UITextView::styledText(const std::string& text) const {
    auto style = NSMutableParagraphStyle::create();
    style->setAlignment(textAlignment_);
    ValueDictionary attributes;
    attributes.set(NSFontAttributeName, Value(font_));
    attributes.set(NSForegroundColorAttributeName, Value(textColor_));
    attributes.set(NSParagraphStyleAttributeName, Value(std::static_pointer_cast<NSObject>(style)));
    return NSAttributedString::create(text, std::move(attributes));
}

CGFloat UITextView::textHeight(const std::string& text) const {
    // The width is at least 1, so a view with zero width still measures a positive box.
    const CGFloat width = std::max<CGFloat>(1, bounds().size.width - 2 * kTextInset);
    NSAttributedStringBox box;
    box.size = CGSizeMake(width, 0);
    // A trailing line break starts a line of its own, which the caret sits on.
    std::string measured = text.empty() || text.back() == '\n' ? text + " " : text;
    return NSAttributedStringSizeInBox(styledText(measured), box).height;
}

CGSize UITextView::contentSize() const {
    return CGSizeMake(bounds().size.width, textHeight(displayedText()) + 2 * kTextInset);
}

void UITextView::scrollRangeToVisible(NSRange range) {
    if (!scrollEnabled_) return;
    const std::size_t end = std::min(model_.length(), range.location + range.length);
    std::size_t index = end;
    // Secure text is drawn as bullets, whose length differs from the text's UTF-16 length, so the
    // end index is converted by turning the prefix before it into bullets and taking that length.
    if (isSecureTextEntry()) index = NSString::length(bullets(NSString::substringToIndex(text(), end)));
    const CGFloat width = std::max<CGFloat>(1, bounds().size.width - 2 * kTextInset);
    const CGRect caret = NSAttributedStringCaretRect(styledText(displayedText()), width, CFIndex(index));
    // The caret is scrolled down to the bottom edge (including both insets) when it lies below the
    // visible area, or up to the top edge when it lies above; otherwise the offset is left
    // unchanged.
    const CGFloat top = caret.origin.y, bottom = CGRectGetMaxY(caret) + 2 * kTextInset;
    const CGFloat height = bounds().size.height;
    if (bottom > contentOffset_.y + height) setContentOffset(CGPointMake(0, bottom - height));
    else if (top < contentOffset_.y) setContentOffset(CGPointMake(0, top));
}

// Editing.

bool UITextView::becomeFirstResponder() {
    // A second call while already first responder returns true without asking the delegate again
    // or posting again.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holding a strong reference keeps the view alive while delegate calls and notification
    // observers run.
    auto self = sharedFromThis<UITextView>();
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    if (!UIView::becomeFirstResponder()) return false;
    editing_ = true;
    // Each time editing begins, the caret is placed at the end of the text.
    model_.setSelectedRange(NSMakeRange(model_.length(), 0));
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextViewTextDidBeginEditingNotification, self);
    return true;
}

bool UITextView::canResignFirstResponder() const {
    auto d = delegate();
    // The delegate's answer is cached, so a resign that comes right after this check reuses it
    // instead of asking the delegate a second time.
    endApproved_ = !d || d->textViewShouldEndEditing(const_cast<UITextView&>(*this));
    return endApproved_;
}

bool UITextView::resignFirstResponder() {
    // When the view is not first responder, the base class handles the call, with no delegate call
    // and no notification.
    if (!isFirstResponder()) return UIView::resignFirstResponder();
    auto self = sharedFromThis<UITextView>();
    const bool approved = endApproved_ || canResignFirstResponder();
    // The cache is cleared before the base resign, so a later resign always asks the delegate
    // afresh.
    endApproved_ = false;
    if (!approved || !UIView::resignFirstResponder()) return false;
    editing_ = false;
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextViewTextDidEndEditingNotification, self);
    return true;
}

bool UITextView::userEdit(NSRange range, const std::string& replacement) {
    auto self = sharedFromThis<UITextView>();
    if (auto d = delegate(); d && !d->textViewShouldChangeTextInRange(*this, range, replacement)) return false;
    // Notifications run in this order: should-change, replace, scroll the new selection into view,
    // redraw, did-change-selection, the notification, and then did-change.
    model_.replace(range, replacement);
    scrollRangeToVisible(model_.selectedRange());
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextViewTextDidChangeNotification, self);
    if (auto d = delegate()) d->textViewDidChange(*this);
    return true;
}

void UITextView::insertText(const std::string& text) {
    // Empty input is dropped before the delegate is asked. A lone "\r" is stored as "\n", so
    // return adds a line break and does not end editing.
    if (!isEditing() || text.empty()) return;
    userEdit(model_.rangeForInsertion(), text == "\r" ? "\n" : text);
}

void UITextView::deleteBackward() {
    if (!isEditing()) return;
    const NSRange range = model_.rangeForDeleteBackward();
    // When there is nothing to delete (caret at the start with an empty selection), the delegate
    // is not consulted.
    if (range.length == 0) return;
    userEdit(range, "");
}

void UITextView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // A tap inside an editable view that is not editing starts editing. An editable view never
    // passes its touches on; only a read-only view forwards them to the base class.
    if (editable_ && !isEditing() && !touches.empty() &&
        CGRectContainsPoint(bounds(), touches.front()->locationInView(this))) {
        becomeFirstResponder();
        return;
    }
    if (!editable_) UIView::touchesEnded(touches, event);
}

// Drawing.

void UITextView::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    // Scrolling moves the text rect up by the offset, and clipping removes what falls above the
    // bounds.
    const CGRect textRect = CGRectMake(kTextInset, kTextInset - contentOffset_.y, b.size.width - 2 * kTextInset,
                                       textHeight(displayedText()));
    NSAttributedStringDrawInRect(styledText(displayedText()), textRect, 0, NSLineBreakByWordWrapping);
    if (!isEditing()) return;
    const CGRect caret = NSAttributedStringCaretRect(styledText(displayedText()), textRect.size.width,
                                                     CFIndex(caretIndex()));
    UIColor::colorWithRed(0.26, 0.42, 0.95, 1)->setFill();
    // The caret rect is relative to the text's own origin, so it is shifted by the text rect's
    // origin into view coordinates.
    context->fillRect(CGRectOffset(caret, textRect.origin.x, textRect.origin.y));
}

// The insertion point's index in the drawn text (bullets stand one per character).
std::size_t UITextView::caretIndex() const {
    const std::size_t at = model_.selectedRange().location;
    if (!isSecureTextEntry()) return at;
    return NSString::length(bullets(NSString::substringToIndex(text(), at)));
}

CGSize UITextView::sizeThatFits(CGSize size) const {
    (void)size;
    // The proposed size is ignored. The result uses the current bounds width and the height of the
    // whole text plus both insets.
    return contentSize();
}
