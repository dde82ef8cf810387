#pragma once
// Measuring and drawing attributed text in a box, as labels and text views
// need it: lines wrapped at the box's width by each paragraph's wrapping
// mode, at most a given number of lines (0: as many as fit the height), and
// the last line that fits truncated (head, middle or tail, with "…") or
// clipped when text is left over or the line is too wide, by `lastLineMode`.
// Text without a font is in the 12-point system font, without a colour in
// the context's fill colour. y grows downwards; the box's origin is the top
// left of the first line.
//
// Measuring works on any thread; drawing goes to the current context of the
// calling thread (UIGraphicsGetCurrentContext) and does nothing without one.

#include <memory>

#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"

struct NSAttributedStringBox {
    CGSize size;  // ≤ 0 in a dimension: no limit
    long numberOfLines = 0;
    NSLineBreakMode lastLineMode = NSLineBreakByWordWrapping;
};

// The size the text takes in the box (whole points, rounded up).
CGSize NSAttributedStringSizeInBox(const std::shared_ptr<const NSAttributedString>& text,
                                   const NSAttributedStringBox& box);
// The width of the text on one line, unwrapped (not rounded).
CGFloat NSAttributedStringSingleLineWidth(const std::shared_ptr<const NSAttributedString>& text);
// Where the insertion point before the character at index goes when the
// text is wrapped at width: x from the left, the top of its line and the
// line's height (the end of the text: after the last character, or at the
// start of a new line after a final line break).
CGRect NSAttributedStringCaretRect(const std::shared_ptr<const NSAttributedString>& text, CGFloat width,
                                   CFIndex index);
// Draws the text from rect's origin within rect's width (the lines the box
// allows); returns the size drawn.
CGSize NSAttributedStringDrawInRect(const std::shared_ptr<const NSAttributedString>& text, CGRect rect,
                                    long numberOfLines, NSLineBreakMode lastLineMode);
