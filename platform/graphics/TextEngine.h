#pragma once
// Internal to the graphics library: the one Pango context that all text
// shares, the faces behind UIFont, UTF-8/UTF-16 index mapping, and the
// typesetter that turns attributed text into CTLines.
//
// Pango's font maps are not thread-safe, so every use of Pango objects holds
// TextLock() (recursive: drawing may typeset). Lines are immutable once made.

#include <pango/pangocairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIFont.h"

class CGContext;

// A resolved face: what Pango needs to find it again, and its metrics per em.
struct FontFace {
    PangoFontDescription* description = nullptr;  // family, weight, style, stretch; no size
    std::string postScriptName;
    std::string familyName;
    double ascender = 0.8;
    double descender = -0.2;
    double lineGap = 0;
    double capHeight = 0.7;
    double xHeight = 0.5;
    double underlinePosition = -0.1;
    double underlineThickness = 0.05;
    double strikeoutPosition = 0.25;
    double strikeoutThickness = 0.05;
    ~FontFace();
};

std::recursive_mutex& TextLock();
PangoContext* SharedPangoContext();

// A copy of the face's description at the font's size (caller frees).
PangoFontDescription* CreateSizedDescription(const UIFont& font);

// The font of the attributes ("NSFont"), or the default 12-point system font.
std::shared_ptr<UIFont> FontFromAttributes(const ValueDictionary& attributes);
// The paragraph style of the attributes, or the default one.
std::shared_ptr<NSParagraphStyle> ParagraphStyleFromAttributes(const ValueDictionary& attributes);
// A colour attribute given as a UIColor or a CGColor; nullptr when absent.
CGColorRef ColorAttribute(const ValueDictionary& attributes, const char* key);

enum class LineWrap { Word, Character, None };

// Lines of the text in range, broken to fit width (≤ 0: no limit) the way
// the paragraph style's line break mode says (truncating and clipping modes
// do not wrap). Each line knows where it sits horizontally for the paragraph
// style's indents and alignment within width (lineOffset).
struct TypesetLine {
    std::shared_ptr<CTLine> line;
    double offset = 0;             // x of the line's origin
    bool startsParagraph = false;  // first line of a paragraph
    bool endsParagraph = false;
};
std::vector<TypesetLine> TypesetAttributedString(const std::shared_ptr<const NSAttributedString>& text,
                                                 CFRange range, double width);
// One line of the whole text, never wrapped.
std::shared_ptr<CTLine> TypesetSingleLine(const std::shared_ptr<const NSAttributedString>& text);

// Stacks lines from the top: each line's baseline (distance from the top)
// after paragraph spacing, line spacing, line height multiple and the
// minimum and maximum line heights. Stops before the first line whose bottom
// would pass maxHeight (≤ 0: no limit), keeping at least minimumLines.
struct PlacedLine {
    TypesetLine typeset;
    double baseline = 0;
    double bottom = 0;  // baseline + descent
    double extent = 0;  // bottom + the font's leading: where the line's room ends
};
std::vector<PlacedLine> PlaceLines(const std::vector<TypesetLine>& lines, double maxHeight, std::size_t minimumLines = 0);

struct LineDrawOptions {
    bool flipped = true;            // y grows upwards in the context (glyphs drawn mirrored back)
    CGColorRef defaultColor;        // for runs without a colour (null: black)
};
void DrawLine(CGContext& context, const CTLine& line, CGPoint origin, const LineDrawOptions& options);
