/*
 * Applies the stored insets both when drawing the text and when sizing the label's height to that
 * text.
 */
#include "screens/ILInsetLabel.h"

#include "platform/graphics/UIStringDrawing.h"

void ILInsetLabel::setInsets(UIEdgeInsets insets) {
    insets_ = insets;
    setNeedsDisplay();
}

void ILInsetLabel::drawTextInRect(CGRect rect) { UILabel::drawTextInRect(UIEdgeInsetsInsetRect(rect, insets_)); }

void ILInsetLabel::resizeHeightToFitText() {
    const CGRect area = bounds();
    const CGFloat width = area.size.width - insets_.left - insets_.right;
    // Empty text measures as height 0, and the 1000000 bound leaves the height unlimited. Example:
    // width 300 with 10-point side and top/bottom insets measures in 280; a text 40 tall gives a
    // height of 60.
    const CGFloat height =
        text().empty() ? 0 : sizeWithFont(text(), font(), CGSizeMake(width, 1000000), lineBreakMode()).height;
    // Only the height changes: the label stays where its superview put it.
    const CGPoint origin = frame().origin;
    setFrame(CGRectMake(origin.x, origin.y, area.size.width, height + insets_.top + insets_.bottom));
}
