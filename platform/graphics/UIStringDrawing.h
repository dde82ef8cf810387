#pragma once
// Measuring and drawing plain text in one font, as the interface's string
// drawing does: sizes are rounded up to whole points, lines are as high as
// the font's line height, and text is drawn in the current context's fill
// colour with y growing downwards (the point is the top left of the text).
//
// Measuring works on any thread; drawing goes to the current context of the
// calling thread and does nothing without one or without a font.

#include <memory>
#include <string>

#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/NSParagraphStyle.h"

class UIFont;

// The size of the text on one line.
CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font);
// One line cut to width (truncated or clipped by the mode).
CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat width,
                    NSLineBreakMode lineBreakMode);
// Lines wrapped at the size's width, as many as fit its height (at least one).
CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGSize constrainedSize,
                    NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping);

CGSize drawAtPoint(const std::string& text, CGPoint point, const std::shared_ptr<UIFont>& font);
CGSize drawAtPoint(const std::string& text, CGPoint point, CGFloat width, const std::shared_ptr<UIFont>& font,
                   NSLineBreakMode lineBreakMode);
// Wrapped into rect; the last line that fits is truncated with "…" when the
// mode truncates and text is left over.
CGSize drawInRect(const std::string& text, CGRect rect, const std::shared_ptr<UIFont>& font,
                  NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping,
                  NSTextAlignment alignment = NSTextAlignmentLeft);
