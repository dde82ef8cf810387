/*
 * Draws a light gray sheet with its text wrapped to the width minus 30 points on each side,
 * centered vertically in the view. setText stores the new text and asks for a redraw.
 */
#include "platform/system/SystemSheetView.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIStringDrawing.h"

// The 540 by 620 frame is only a start; the autoresizing mask lets the sheet follow its
// superview's size.
SystemSheetView::SystemSheetView(std::string text) : UIView(CGRectMake(0, 0, 540, 620)), text_(std::move(text)) {
    setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void SystemSheetView::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void SystemSheetView::drawRect(CGRect) {
    const auto font = UIFont::systemFontOfSize(17);
    const CGRect area = CGRectInset(bounds(), 30, 0);
    // The text is measured first so its box can be centered: a text 40 points high in a 620-point
    // view starts at y 290.
    const CGSize size = sizeWithFont(text_, font, CGSizeMake(area.size.width, area.size.height));
    UIColor::colorWithWhite(0.3, 1)->setFill();
    drawInRect(text_, CGRectMake(area.origin.x, CGRectGetMidY(area) - size.height / 2, area.size.width, size.height),
               font, NSLineBreakByWordWrapping, NSTextAlignmentCenter);
}
