/*
 * Returns the text untouched when it fits whole. Otherwise it removes whole UTF-8 code points from
 * the end until the rest fits in the width left beside the ellipsis, drops one more code point and
 * appends the ellipsis.
 */
#include "screens/NSString+TruncateToWidth.h"

#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIStringDrawing.h"

namespace {

constexpr const char* kEllipsis = "\u2026";

// Start of the last code point of a non-empty UTF-8 text.
std::size_t lastCharacterStart(const std::string& text) {
    // Steps back over continuation bytes (bit pattern 10xxxxxx) to the code point's lead byte,
    // stopping at 0.
    std::size_t position = text.size() - 1;
    while (position > 0 && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80) --position;
    return position;
}

}  // namespace

std::string NSStringTruncateToWidth::stringByTruncatingToWidth(const std::string& text, CGFloat width,
                                                               const std::shared_ptr<UIFont>& font) {
    if (sizeWithFont(text, font).width <= width) return text;
    const CGFloat room = width - sizeWithFont(kEllipsis, font).width;
    std::string shortened = text;
    while (!shortened.empty() && sizeWithFont(shortened, font).width > room)
        shortened.erase(lastCharacterStart(shortened));
    // Nothing fits beside the ellipsis: the ellipsis alone is returned if its own width fits,
    // otherwise nothing.
    if (shortened.empty()) return room >= 0 ? kEllipsis : "";
    // The ellipsis takes the last remaining character's place.
    shortened.erase(lastCharacterStart(shortened));
    return shortened + kEllipsis;
}
