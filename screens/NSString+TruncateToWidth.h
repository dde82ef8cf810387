#pragma once
// Shortening a text to a width for one-line places: characters are taken
// off the end until the text and an ellipsis "…" fit, and the ellipsis then
// takes the place of the last character left. Widths are measured with the
// platform's text measuring for the font. Characters are whole code points,
// so a multi-byte character is never cut in half. Safe from any thread.

#include <memory>
#include <string>

#include "platform/graphics/CGGeometry.h"

class UIFont;

struct NSStringTruncateToWidth {
    // The text unchanged when it fits. When not even one character fits
    // beside the ellipsis, the ellipsis alone, or "" when that too is wider.
    static std::string stringByTruncatingToWidth(const std::string& text, CGFloat width,
                                                 const std::shared_ptr<UIFont>& font);
};
