/*
 * Turns attributed strings into CTLines with Pango and draws them through Cairo. typeset copies
 * the range's UTF-8 bytes into a PangoLayout on the shared context and tags byte spans with each
 * attribute run's font and kerning. Pango then breaks the lines, and makeLine rebuilds each one as
 * CTRuns split where attributes change, with per-cluster carets and line metrics; typeset adds
 * each line's indent and alignment offset. PlaceLines stacks the lines vertically from
 * paragraph-style spacing, and DrawLine paints backgrounds, then glyphs with underline and
 * strikethrough through GlyphPaint and paintGlyphs. Byte offsets relative to the range's start
 * (base) are mapped back to string indices throughout.
 */
#include "platform/graphics/TextEngine.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/foundation/ProcessLifetime.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/CairoSupport.h"
#include "platform/graphics/UIColor.h"

// A function-local static, so it exists from the first call and every caller gets the same mutex.
std::recursive_mutex& TextLock() {
    static std::recursive_mutex mutex;
    return mutex;
}

PangoContext* SharedPangoContext() {
    // Built once under C++'s thread-safe static initialisation and never released; every layout
    // typeset makes comes from this context.
    static PangoContext* context = [] {
        // A font map of our own: Pango's default one is per thread.
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* created = pango_font_map_create_context(map);
        // The context keeps its own reference to the map, so dropping ours here leaves the map
        // alive as long as the context.
        g_object_unref(map);
        // Unhinted outlines and metrics: text measures the same at every
        // scale and position, as the platform's does.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(created, options);
        cairo_font_options_destroy(options);
        // At 72 dots per inch a point is one user unit, so a font's point size is its size in user
        // space.
        pango_cairo_context_set_resolution(created, 72);
        pango_context_set_round_glyph_positions(created, FALSE);
        return created;
    }();
    return context;
}

PangoFontDescription* CreateSizedDescription(const UIFont& font) {
    PangoFontDescription* description = pango_font_description_copy(font.face().description);
    // Pango sizes are in units of 1/PANGO_SCALE: a 12-point font becomes 12 × 1024 = 12288. An
    // absolute size is in device units, which the 72 dpi resolution makes equal to points.
    pango_font_description_set_absolute_size(description, font.pointSize() * PANGO_SCALE);
    return description;
}

std::shared_ptr<UIFont> FontFromAttributes(const ValueDictionary& attributes) {
    // Only a value that is a UIFont counts; any other object under the font name falls through to
    // the fallback.
    if (const Value* value = attributes.find(kCTFontAttributeName))
        if (auto font = value->objectAs<UIFont>()) return font;
    // Never destroyed: text is laid out on any thread, also while the process exits.
    static const ProcessLifetime<std::shared_ptr<UIFont>> fallback(UIFont::systemFontOfSize(12));
    return *fallback;
}

std::shared_ptr<NSParagraphStyle> ParagraphStyleFromAttributes(const ValueDictionary& attributes) {
    if (const Value* value = attributes.find(kCTParagraphStyleAttributeName))
        if (auto style = value->objectAs<NSParagraphStyle>()) return style;
    return NSParagraphStyle::defaultParagraphStyle();
}

CGColorRef ColorAttribute(const ValueDictionary& attributes, const char* key) {
    const Value* value = attributes.find(key);
    if (!value) return nullptr;
    // A UIColor is asked for its CGColor; otherwise the value is taken as a CGColor itself.
    if (auto color = value->objectAs<UIColor>()) return color->CGColor();
    return value->objectAs<CGColor>();
}

namespace {

// Only space and tab count here; any other white space is treated as line content when the
// trailing width is measured.
bool isTrailingSpace(char c) { return c == ' ' || c == '\t'; }

// Share of the free width placed before the line: 0 flush left, 0.5 centred, 1 flush right.
// Natural, justified and any other alignment are laid out flush left.
double flushFactor(NSTextAlignment alignment) {
    switch (alignment) {
        case NSTextAlignmentCenter: return 0.5;
        case NSTextAlignmentRight: return 1.0;
        default: return 0.0;
    }
}

// Builds the line's runs from Pango's glyph items, split where the
// attributed string's attributes change, and the line's caret stops.
std::shared_ptr<CTLine> makeLine(const std::shared_ptr<const NSAttributedString>& text, const char* layoutText,
                                 std::size_t base, PangoLayoutLine* layoutLine, CFRange lineRange,
                                 CFIndex contentEnd) {
    std::vector<std::shared_ptr<CTRun>> runs;
    std::vector<CTLine::Caret> carets;
    // cursor is the pen's x along the line; ascent, descent and leading end up as the largest of
    // the line's runs.
    CGFloat cursor = 0, ascent = 0, descent = 0, leading = 0;
    // Maps a byte offset within the layout text, relative to base, back to an index in the
    // attributed string.
    auto indexOf = [&](std::size_t layoutByte) { return text->indexForByteOffset(base + layoutByte); };

    // Pango lists a line's runs in visual order, so cursor grows left to right across them.
    for (GSList* node = layoutLine->runs; node; node = node->next) {
        auto* original = static_cast<PangoGlyphItem*>(node->data);
        // Odd bidi embedding levels are right-to-left.
        const bool rightToLeft = original->item->analysis.level & 1;
        // Split at every change of attributes inside the item.
        std::vector<PangoGlyphItem*> pieces;
        // Each split cuts the head off rest and returns it, leaving rest as the tail. Example: an
        // item of bytes 0–10 whose attribute run ends at byte 4 yields a piece 0–4; rest is then
        // 4–10, and its run reaches past 10, which ends the loop.
        PangoGlyphItem* rest = pango_glyph_item_copy(original);
        for (;;) {
            const std::size_t start = std::size_t(rest->item->offset);
            const std::size_t end = start + std::size_t(rest->item->length);
            CFRange attributeRun;
            text->attributesAtIndex(indexOf(start), &attributeRun);
            // End of the attribute run covering the item's first byte, as a byte offset relative
            // to base.
            const std::size_t boundary = text->byteOffsetForIndex(attributeRun.location + attributeRun.length) - base;
            // A boundary at or before start also ends the loop, so it can never split at zero
            // length and spin forever.
            if (boundary <= start || boundary >= end) break;
            pieces.push_back(pango_glyph_item_split(rest, layoutText, int(boundary - start)));
        }
        pieces.push_back(rest);
        // Pieces come out in logical order, which for a right-to-left item is visual right to
        // left; reversing keeps runs in visual order while cursor grows.
        if (rightToLeft) std::reverse(pieces.begin(), pieces.end());

        for (PangoGlyphItem* piece : pieces) {
            const std::size_t itemStart = std::size_t(piece->item->offset);
            const std::size_t itemEnd = itemStart + std::size_t(piece->item->length);
            const CFIndex runStart = indexOf(itemStart), runEnd = indexOf(itemEnd);
            const ValueDictionary& attributes = text->attributesAtIndex(runStart);
            auto font = FontFromAttributes(attributes);
            const CGFloat runAscent = font->ascender(), runDescent = -font->descender(), runLeading = font->leading();
            ascent = std::max(ascent, runAscent);
            descent = std::max(descent, runDescent);
            leading = std::max(leading, runLeading);

            PangoGlyphString* glyphs = piece->glyphs;
            std::vector<CGPoint> positions;
            std::vector<CFIndex> indices;
            std::vector<CGFloat> advances;
            std::set<int> clusterStarts;
            // log_clusters gives each glyph the byte offset of its cluster within the item; the
            // set of offsets lets each cluster find where the next one in logical order starts,
            // whichever way the glyphs run.
            for (int i = 0; i < glyphs->num_glyphs; ++i) clusterStarts.insert(glyphs->log_clusters[i]);
            const CGFloat runX = cursor;
            CGFloat x = cursor;
            int i = 0;
            // Glyphs of one cluster are adjacent, and each cluster makes one caret stop spanning
            // its glyphs' advances; a ligature of several characters therefore yields a single
            // stop.
            while (i < glyphs->num_glyphs) {
                const int cluster = glyphs->log_clusters[i];
                const CGFloat clusterX = x;
                while (i < glyphs->num_glyphs && glyphs->log_clusters[i] == cluster) {
                    const PangoGlyphGeometry& g = glyphs->glyphs[i].geometry;
                    // Positions are relative to the line's origin; Pango's y offset grows
                    // downwards, so it is negated.
                    positions.push_back(CGPointMake(x + double(g.x_offset) / PANGO_SCALE, -double(g.y_offset) / PANGO_SCALE));
                    indices.push_back(indexOf(itemStart + std::size_t(cluster)));
                    advances.push_back(double(g.width) / PANGO_SCALE);
                    x += double(g.width) / PANGO_SCALE;
                    ++i;
                }
                // The next larger cluster offset ends this cluster's characters, or the item's end
                // for the last one; in a right-to-left run that next cluster is drawn to the left.
                auto next = clusterStarts.upper_bound(cluster);
                const std::size_t clusterEnd = next == clusterStarts.end() ? itemEnd : itemStart + std::size_t(*next);
                carets.push_back(CTLine::Caret{indexOf(itemStart + std::size_t(cluster)), indexOf(clusterEnd), clusterX,
                                               x, rightToLeft});
            }
            cursor = x;
            runs.push_back(std::make_shared<CTRun>(piece, attributes, CFRangeMake(runStart, runEnd - runStart), runX,
                                                   runAscent, runDescent, runLeading, std::move(positions),
                                                   std::move(indices), std::move(advances)));
        }
    }
    if (runs.empty()) {
        // An empty line still has the height of its font.
        const CFIndex at = std::min(lineRange.location, std::max<CFIndex>(0, text->length() - 1));
        auto font = text->length() > 0 ? FontFromAttributes(text->attributesAtIndex(at)) : FontFromAttributes({});
        ascent = font->ascender();
        descent = -font->descender();
        leading = font->leading();
    }
    // White space at the end of the line's content.
    const std::string& bytes = text->string();
    // contentEnd excludes the paragraph break, so the walk starts at the last content character
    // and stops at the line's start. Only the byte at each character's start is tested, which is
    // enough for space and tab.
    CFIndex trailingStart = contentEnd;
    while (trailingStart > lineRange.location && isTrailingSpace(bytes[text->byteOffsetForIndex(trailingStart - 1)]))
        --trailingStart;
    // Width of the trailing white space, summed from carets whose characters lie in it; typeset
    // leaves it out when aligning. Example: "ab" plus two spaces 3 units wide each gives 6.
    CGFloat trailing = 0;
    for (const auto& caret : carets)
        if (caret.start >= trailingStart && caret.start < contentEnd) trailing += caret.x1 - caret.x0;
    return std::make_shared<CTLine>(text, lineRange, std::move(runs), ascent, descent, leading, trailing,
                                    std::move(carets), contentEnd);
}

// Shared by TypesetAttributedString and TypesetSingleLine. Layout offsets are bytes relative to
// base, the range's first byte in the string's UTF-8; every index given to CTLine and CTRun is
// mapped back through the string. A missing text or an empty range gives no lines.
std::vector<TypesetLine> typeset(const std::shared_ptr<const NSAttributedString>& text, CFRange range, double width,
                                 bool singleLine) {
    std::vector<TypesetLine> result;
    if (!text || range.length <= 0) return result;
    // Held to the end, across creating the layout and every makeLine call, since all of them use
    // Pango objects.
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    const std::size_t base = text->byteOffsetForIndex(range.location);
    const std::size_t end = text->byteOffsetForIndex(range.location + range.length);
    std::string layoutText = text->string().substr(base, end - base);
    if (singleLine) {
        // One line however many paragraphs: breaks become spaces of the same length.
        for (std::size_t i = 0; i < layoutText.size(); ++i) {
            if (layoutText[i] == '\n' || layoutText[i] == '\r') layoutText[i] = ' ';
            else if (layoutText.compare(i, 3, "\xE2\x80\xA8") == 0 || layoutText.compare(i, 3, "\xE2\x80\xA9") == 0)
                layoutText.replace(i, 3, "\xE2\x80\x8B");
        }
    }

    // The first character's paragraph style decides wrapping and the tail margin for the whole
    // range; indent and alignment are looked up again for each line below.
    const ValueDictionary& first = text->attributesAtIndex(range.location);
    auto style = ParagraphStyleFromAttributes(first);
    const NSLineBreakMode mode = style->lineBreakMode();
    // Truncating and clipping modes, single-line mode and a non-positive width all leave Pango
    // unwrapped.
    const bool wraps = !singleLine && width > 0 &&
                       (mode == NSLineBreakByWordWrapping || mode == NSLineBreakByCharWrapping);
    const double head = style->headIndent(), firstHead = style->firstLineHeadIndent();
    // A tail indent of zero or less is measured from the trailing edge, a positive one from the
    // leading edge: with width 200, a tail indent of 180 leaves a margin of 20, and one of −10 a
    // margin of 10.
    const double tailMargin = style->tailIndent() <= 0 ? -style->tailIndent() : std::max(0.0, width - style->tailIndent());

    PangoLayout* layout = pango_layout_new(SharedPangoContext());
    pango_layout_set_text(layout, layoutText.data(), int(layoutText.size()));
    PangoAttrList* list = pango_attr_list_new();
    // Each attribute run becomes a Pango font attribute over its byte span relative to base, plus
    // letter spacing when its kern is nonzero; the attribute holds its own copy of the
    // description, so ours is freed at once.
    text->enumerateAttributesInRange(range, [&](const ValueDictionary& attributes, CFRange run, bool*) {
        const guint from = guint(text->byteOffsetForIndex(run.location) - base);
        const guint to = guint(text->byteOffsetForIndex(run.location + run.length) - base);
        PangoFontDescription* description = CreateSizedDescription(*FontFromAttributes(attributes));
        PangoAttribute* fontAttribute = pango_attr_font_desc_new(description);
        pango_font_description_free(description);
        fontAttribute->start_index = from;
        fontAttribute->end_index = to;
        pango_attr_list_insert(list, fontAttribute);
        if (const Value* kern = attributes.find(kCTKernAttributeName); kern && kern->doubleValue() != 0) {
            // Kern in points to Pango units, rounded: 1.5 becomes 1536.
            PangoAttribute* spacing = pango_attr_letter_spacing_new(int(std::lround(kern->doubleValue() * PANGO_SCALE)));
            spacing->start_index = from;
            spacing->end_index = to;
            pango_attr_list_insert(list, spacing);
        }
    });
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
    // Default font for any bytes no attribute run covers, taken from the range's first character.
    PangoFontDescription* defaultDescription = CreateSizedDescription(*FontFromAttributes(first));
    pango_layout_set_font_description(layout, defaultDescription);
    pango_font_description_free(defaultDescription);
    if (wraps) {
        // The wrap width leaves out the head indent and tail margin and is never below one unit:
        // width 200, head indent 20 and tail margin 10 give 170, that is 174080 Pango units.
        const double lineWidth = std::max(1.0, width - head - tailMargin);
        pango_layout_set_width(layout, int(lineWidth * PANGO_SCALE));
        // Word wrapping uses Pango's word-then-character mode, so a word longer than the line is
        // still broken.
        pango_layout_set_wrap(layout, mode == NSLineBreakByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    } else {
        // −1 turns wrapping off; lines break only at paragraph breaks.
        pango_layout_set_width(layout, -1);
    }
    // Pango applies this indent to the first line of each paragraph, relative to the other lines,
    // which already sit at the head indent.
    if (!singleLine) pango_layout_set_indent(layout, int((firstHead - head) * PANGO_SCALE));
    // In single-paragraph mode Pango keeps every character on one line, which is why breaks were
    // turned into spaces above.
    pango_layout_set_single_paragraph_mode(layout, singleLine);

    // makeLine splits glyph items against the layout's own copy of the text, which holds the same
    // bytes as layoutText.
    const char* laidOut = pango_layout_get_text(layout);
    GSList* lines = pango_layout_get_lines_readonly(layout);
    for (GSList* node = lines; node; node = node->next) {
        auto* line = static_cast<PangoLayoutLine*>(node->data);
        const std::size_t lineStart = std::size_t(line->start_index);
        // A line's string range reaches the next line's start, so it includes the paragraph break;
        // contentEnd stops at Pango's line length, which excludes it.
        const std::size_t nextStart = node->next ? std::size_t(static_cast<PangoLayoutLine*>(node->next->data)->start_index)
                                                 : layoutText.size();
        const CFIndex startIndex = text->indexForByteOffset(base + lineStart);
        const CFIndex endIndex = text->indexForByteOffset(base + nextStart);
        const CFIndex contentEnd = text->indexForByteOffset(base + lineStart + std::size_t(line->length));
        // A text ending in a paragraph break gives Pango a final empty line; it is dropped unless
        // it would be the only line.
        if (node->next == nullptr && startIndex == endIndex && !result.empty()) break;  // no empty last line
        TypesetLine entry;
        entry.line = makeLine(text, laidOut, base, line, CFRangeMake(startIndex, endIndex - startIndex), contentEnd);
        entry.startsParagraph = line->is_paragraph_start;
        // Indent and alignment come from the style at the line's first character, clamped to the
        // last character.
        const auto lineStyle =
            ParagraphStyleFromAttributes(text->attributesAtIndex(std::min(startIndex, text->length() - 1)));
        const double indent = singleLine ? 0 : (entry.startsParagraph ? lineStyle->firstLineHeadIndent()
                                                                      : lineStyle->headIndent());
        double offset = indent;
        // Alignment needs a finite width; with width ≤ 0 lines sit at their indent. Example: width
        // 200, indent 0, no tail margin, 80 units used and centred gives offset 60; a line wider
        // than its room is never pushed left.
        if (width > 0) {
            const double available = width - indent - tailMargin;
            // Trailing white space is left out so it does not push centred or right-aligned text
            // inwards.
            const double used = entry.line->typographicBounds(nullptr, nullptr, nullptr) -
                                entry.line->trailingWhitespaceWidth();
            offset += std::max(0.0, (available - used) * flushFactor(lineStyle->alignment()));
        }
        entry.offset = offset;
        result.push_back(entry);
    }
    // Set once all lines exist: a line ends its paragraph when it is the last one or the next line
    // starts a new paragraph.
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i].endsParagraph = i + 1 == result.size() || result[i + 1].startsParagraph;
    g_object_unref(layout);
    return result;
}

// What paintGlyphs needs for one run, passed through paintShape's untyped pointer; x and y are the
// run's origin in user space, decoration offsets are relative to its baseline.
struct GlyphPaint {
    PangoFont* font;
    PangoGlyphString* glyphs;
    double x;
    double y;
    bool flipped;
    double width;
    double underlineY;
    double underlineThickness;
    int underlineStyle;
    double strikeY;
    double strikeThickness;
    bool strike;
};

// Draws one run and its underline and strikethrough with whatever source is current on cr, all
// decorations in a single fill; as a callback it saves and restores cr itself.
void paintGlyphs(cairo_t* cr, void* data) {
    auto* paint = static_cast<GlyphPaint*>(data);
    cairo_save(cr);
    cairo_translate(cr, paint->x, paint->y);
    // Mirrors y back so glyphs, drawn for y growing downwards, stand upright in a flipped context.
    if (paint->flipped) cairo_scale(cr, 1, -1);
    // pango_cairo_show_glyph_string draws at the current point, here the baseline at the run's
    // origin.
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_glyph_string(cr, paint->font, paint->glyphs);
    // Clears the path before the decoration rectangles are added, so the single fill below paints
    // only those.
    cairo_new_path(cr);
    if (paint->underlineStyle) {
        // The thick style doubles the font's thickness; the double style adds a second bar one
        // thickness below the first's bottom.
        const double thickness = paint->underlineThickness * (paint->underlineStyle == kCTUnderlineStyleThick ? 2 : 1);
        cairo_rectangle(cr, 0, paint->underlineY, paint->width, thickness);
        if (paint->underlineStyle == kCTUnderlineStyleDouble)
            cairo_rectangle(cr, 0, paint->underlineY + 2 * thickness, paint->width, thickness);
    }
    if (paint->strike) cairo_rectangle(cr, 0, paint->strikeY, paint->width, paint->strikeThickness);
    // Winding rule, so overlapping underline and strikethrough bars fill instead of cancelling
    // out.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Booleans count as 1 or 0; other values keep only their low eight bits. 0 means no line.
int lineStyle(const ValueDictionary& attributes, const char* key) {
    const Value* value = attributes.find(key);
    if (!value) return 0;
    if (value->isBoolean()) return value->boolValue() ? 1 : 0;
    return int(value->integerValue() & 0xFF);
}

}  // namespace

std::vector<TypesetLine> TypesetAttributedString(const std::shared_ptr<const NSAttributedString>& text, CFRange range,
                                                 double width) {
    return typeset(text, range, width, false);
}

std::shared_ptr<CTLine> TypesetSingleLine(const std::shared_ptr<const NSAttributedString>& text) {
    // Width 0 with single-line mode puts the whole text on one unwrapped line.
    auto lines = typeset(text, CFRangeMake(0, text ? text->length() : 0), 0, true);
    if (!lines.empty()) return lines.front().line;
    // Empty or missing text still yields a line, with no runs and zero metrics, over the text or a
    // shared empty string, so callers always get a CTLine.
    static const ProcessLifetime<std::shared_ptr<const NSAttributedString>> empty(NSAttributedString::create(""));
    return std::make_shared<CTLine>(text ? text : *empty, CFRangeMake(0, 0), std::vector<std::shared_ptr<CTRun>>{}, 0,
                                    0, 0, 0, std::vector<CTLine::Caret>{}, 0);
}

std::vector<PlacedLine> PlaceLines(const std::vector<TypesetLine>& lines, double maxHeight, std::size_t minimumLines) {
    std::vector<PlacedLine> placed;
    double y = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TypesetLine& entry = lines[i];
        const auto& text = entry.line->source();
        // Style of the line's first character, clamped to the last; an empty text uses the default
        // style.
        const CFIndex at = std::min(entry.line->stringRange().location, std::max<CFIndex>(0, text->length() - 1));
        const auto style = text->length() > 0 ? ParagraphStyleFromAttributes(text->attributesAtIndex(at))
                                              : NSParagraphStyle::defaultParagraphStyle();
        CGFloat ascent = 0, descent = 0, leading = 0;
        entry.line->typographicBounds(&ascent, &descent, &leading);
        // Spacing before a paragraph is added above its first line only.
        if (entry.startsParagraph) y += style->paragraphSpacingBefore();
        double height = ascent + descent;
        double extra = 0;
        // The multiple and the minimum and maximum heights change only extra, the space added
        // above the ascent, so bottom ends at y + height. Example: ascent 10, descent 4 and
        // multiple 1.5 give extra 7; a minimum of 24 raises it to 10, so the baseline is y + 20
        // and the bottom y + 24.
        if (style->lineHeightMultiple() > 0) extra = height * (style->lineHeightMultiple() - 1);
        height += extra;
        if (style->minimumLineHeight() > 0 && height < style->minimumLineHeight()) {
            extra += style->minimumLineHeight() - height;
            height = style->minimumLineHeight();
        }
        if (style->maximumLineHeight() > 0 && height > style->maximumLineHeight()) {
            // A maximum can make extra negative: ascent 10, descent 4 and a maximum of 12 give
            // extra −2 and a baseline at y + 8.
            extra -= height - style->maximumLineHeight();
            height = style->maximumLineHeight();
        }
        PlacedLine line;
        line.typeset = entry;
        line.baseline = y + ascent + extra;
        line.bottom = line.baseline + descent;
        line.extent = line.bottom + leading;
        // A line crossing maxHeight by more than rounding error ends the list, unless fewer than
        // minimumLines have been placed, in which case it is kept.
        if (maxHeight > 0 && line.bottom > maxHeight + 1e-6 && placed.size() >= minimumLines) break;
        placed.push_back(line);
        // The next line starts after this one's leading and the style's line spacing; paragraph
        // spacing follows a paragraph's last line.
        y = line.bottom + leading + style->lineSpacing();
        if (entry.endsParagraph) y += style->paragraphSpacing();
    }
    return placed;
}

void DrawLine(CGContext& context, const CTLine& line, CGPoint origin, const LineDrawOptions& options) {
    // Pango glyph strings and fonts are used while painting.
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    CGFloat lineAscent = 0, lineDescent = 0;
    line.typographicBounds(&lineAscent, &lineDescent, nullptr);
    const double direction = options.flipped ? -1 : 1;  // y of "up" in user space

    // Backgrounds first, so that no glyph is covered by a neighbour's.
    for (const auto& run : line.glyphRuns()) {
        if (auto background = ColorAttribute(run->attributes(), NSBackgroundColorAttributeName)) {
            context.saveGState();
            context.setFillColorWithColor(background);
            // The background spans the whole line's ascent and descent, not the run's, so
            // neighbouring runs' backgrounds line up; min and fabs keep the rectangle's height
            // positive either way up.
            const double top = origin.y - direction * lineAscent;
            const double bottom = origin.y + direction * lineDescent;
            context.fillRect(CGRectMake(origin.x + run->x(), std::min(top, bottom), run->width(), std::fabs(bottom - top)));
            context.restoreGState();
        }
    }
    for (const auto& run : line.glyphRuns()) {
        const ValueDictionary& attributes = run->attributes();
        // The Core Text foreground key wins over the NS one; the from-context flag overrides both
        // with the context's fill colour, and the default or black applies only when nothing else
        // gave a colour.
        CGColorRef color = ColorAttribute(attributes, kCTForegroundColorAttributeName);
        if (!color) color = ColorAttribute(attributes, NSForegroundColorAttributeName);
        if (const Value* fromContext = attributes.find(kCTForegroundColorFromContextAttributeName);
            fromContext && fromContext->boolValue())
            color = context.fillColor();
        if (!color) color = options.defaultColor ? options.defaultColor : CGColor::createGray(0, 1);
        const bool solid = IsSolidColor(color);
        // Only a solid colour takes the context's alpha into its source; any other colour is given
        // 1 here.
        cairo_pattern_t* source = CreateCairoSourceForColor(color, solid ? context.alpha() : 1);

        auto font = FontFromAttributes(attributes);
        GlyphPaint paint;
        // Glyphs are drawn with the font Pango chose for the item; the attribute's UIFont supplies
        // only the decoration metrics.
        paint.font = run->glyphItem()->item->analysis.font;
        paint.glyphs = run->glyphItem()->glyphs;
        paint.x = origin.x + run->x();
        paint.y = origin.y;
        paint.flipped = options.flipped;
        paint.width = run->width();
        paint.underlineStyle = lineStyle(attributes, kCTUnderlineStyleAttributeName);
        paint.underlineY = font->underlinePosition() - font->underlineThickness() / 2;
        // Thicknesses never go below half a unit, so decorations stay visible for fonts reporting
        // tiny or zero values.
        paint.underlineThickness = std::max(0.5, font->underlineThickness());
        paint.strike = lineStyle(attributes, NSStrikethroughStyleAttributeName) != 0;
        paint.strikeThickness = std::max(0.5, font->strikethroughThickness());
        paint.strikeY = -font->strikethroughPosition() - paint.strikeThickness / 2;
        CGFloat ascent = 0, descent = 0;
        run->typographicBounds(CFRangeMake(0, 0), &ascent, &descent, nullptr);
        const double top = origin.y - direction * ascent, bottom = origin.y + direction * descent;
        // The run's box from its own ascent and descent, grown by half the ascent on every side as
        // a margin for ink outside the typographic box; paintShape gets it in device space.
        const CGRect bounds = CGRectInset(
            CGRectMake(paint.x, std::min(top, bottom), run->width(), std::fabs(bottom - top)), -ascent / 2, -ascent / 2);
        context.paintShape(source, solid, DeviceRectForUserRect(context.cairo(), bounds), paintGlyphs, &paint);
        cairo_pattern_destroy(source);
    }
}
