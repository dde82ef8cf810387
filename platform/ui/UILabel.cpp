/*
 * Implements a text label that holds plain text or an attributed string and fills in its own font,
 * colour and paragraph style whenever it measures or draws. styledText builds that text for a font
 * scale, and fittingScale finds the scale that lets one line fit a width. textRectForBounds,
 * sizeThatFits and intrinsicContentSize measure that text, and drawTextInRect draws it centred
 * vertically. Setters that can change the text's size go through textChanged to ask for both
 * redraw and relayout; the others ask only for a redraw.
 */
#include "platform/ui/UILabel.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/NSAttributedStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

namespace {

constexpr CGFloat kDefaultFontSize = 17;
// Large enough to stand for "no limit" in a measurement.
constexpr CGFloat kUnbounded = 1e7;

const std::shared_ptr<UIFont>& defaultFont() {
    // Built once and shared by every label; setFont falls back to it when given nullptr.
    static const auto font = UIFont::systemFontOfSize(kDefaultFontSize);
    return font;
}

// Lines wrap by words unless the label wraps by characters; the label's
// mode decides only how the last line ends.
NSLineBreakMode wrappingFor(NSLineBreakMode mode) {
    // Every mode but char wrapping, the truncating ones included, breaks lines between words.
    return mode == NSLineBreakByCharWrapping ? NSLineBreakByCharWrapping : NSLineBreakByWordWrapping;
}

bool hasColour(const ValueDictionary& attributes) {
    // Either the platform's colour key or the Core Text one counts as a colour of the run's own.
    return attributes.contains(NSForegroundColorAttributeName) || attributes.contains(kCTForegroundColorAttributeName);
}

}  // namespace

UILabel::UILabel() : UILabel(CGRectZero) {}

UILabel::UILabel(CGRect frame) : UIView(frame), font_(defaultFont()), textColor_(UIColor::blackColor()) {
    setUserInteractionEnabled(false);
    // The qualified call skips this class's override and its setNeedsDisplay.
    UIView::setBackgroundColor(UIColor::whiteColor());
    setContentMode(UIViewContentModeRedraw);
}

UILabel::~UILabel() = default;

void UILabel::textChanged() {
    setNeedsDisplay();
    setNeedsLayout();
}

void UILabel::setText(const std::string& text) {
    // The same plain text is a no-op, but any text, even an equal string, replaces attributed text
    // and drops its attributes.
    if (text_ == text && !attributedText_) return;
    text_ = text;
    attributedText_ = nullptr;
    textChanged();
}

void UILabel::setAttributedText(const std::shared_ptr<const NSAttributedString>& text) {
    attributedText_ = text ? text->copy() : nullptr;
    // text_ keeps the attributed string's characters, which drawTextInRect checks for emptiness.
    text_ = text ? text->string() : std::string();
    textChanged();
}

void UILabel::setFont(const std::shared_ptr<UIFont>& font) {
    // nullptr restores the default font, since styledText and fittingScale read font_ without a
    // check.
    font_ = font ? font : defaultFont();
    textChanged();
}

void UILabel::setTextColor(const std::shared_ptr<UIColor>& color) {
    // nullptr falls back to black, since styledText calls methods on this colour.
    textColor_ = color ? color : UIColor::blackColor();
    setNeedsDisplay();
}

void UILabel::setHighlightedTextColor(const std::shared_ptr<UIColor>& color) {
    highlightedTextColor_ = color;
    setNeedsDisplay();
}

void UILabel::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void UILabel::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void UILabel::setShadowColor(const std::shared_ptr<UIColor>& color) {
    shadowColor_ = color;
    setNeedsDisplay();
}

void UILabel::setShadowOffset(CGSize offset) {
    shadowOffset_ = offset;
    setNeedsDisplay();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void UILabel::setNumberOfLines(long lines) {
    // Negative counts are stored as 0.
    numberOfLines_ = std::max(0L, lines);
    textChanged();
}

void UILabel::setLineBreakMode(NSLineBreakMode mode) {
    lineBreakMode_ = mode;
    textChanged();
}

void UILabel::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSizeToFitWidth_ = adjusts;
    setNeedsDisplay();
}

void UILabel::setMinimumFontSize(CGFloat size) {
    minimumFontSize_ = std::max<CGFloat>(0, size);
    setNeedsDisplay();
}

void UILabel::setMinimumScaleFactor(CGFloat factor) {
    // Kept between 0 and 1; fittingScale further raises it to at least 0.01.
    minimumScaleFactor_ = std::clamp<CGFloat>(factor, 0, 1);
    setNeedsDisplay();
}

void UILabel::setBackgroundColor(std::shared_ptr<UIColor> color) {
    UIView::setBackgroundColor(std::move(color));
    setNeedsDisplay();
}

// The text with the label's attributes filled in.

std::shared_ptr<NSAttributedString> UILabel::styledText(CGFloat fontScale) const {
    std::shared_ptr<UIColor> colour = textColor_;
    // The highlighted colour replaces the text colour only when both highlighted and set.
    if (highlighted_ && highlightedTextColor_) colour = highlightedTextColor_;
    // A disabled label keeps the chosen colour with a fixed, lower alpha.
    if (!enabled_) colour = colour->colorWithAlphaComponent(0.44);
    auto labelStyle = NSMutableParagraphStyle::create();
    labelStyle->setAlignment(textAlignment_);
    labelStyle->setLineBreakMode(wrappingFor(lineBreakMode_));

    // Attributed text is changed in a mutable copy so attributedText_ stays as given; plain text
    // becomes one run with no attributes.
    auto text = attributedText_ ? attributedText_->mutableCopy() : NSMutableAttributedString::create(text_);
    const CFIndex length = text->length();
    // Empty text goes back with no attributes filled in.
    if (length == 0) return text;
    // Runs are gathered first and rewritten afterwards, so no attributes change while they are
    // being enumerated.
    std::vector<std::pair<CFRange, ValueDictionary>> runs;
    text->enumerateAttributesInRange(CFRangeMake(0, length), [&](const ValueDictionary& attributes, CFRange range, bool*) {
        runs.push_back({range, attributes});
    });
    for (auto& [range, attributes] : runs) {
        std::shared_ptr<UIFont> font = font_;
        // A run's own font is kept and only scaled; other runs take the label's font.
        if (const Value* value = attributes.find(NSFontAttributeName))
            if (auto own = value->objectAs<UIFont>()) font = own;
        // Scaled sizes never go below 1 point. Example: 17 pt at 0.5 becomes 8.5 pt; 1.5 pt at 0.5
        // becomes 1 pt.
        if (fontScale != 1) font = font->fontWithSize(std::max<CGFloat>(1, font->pointSize() * fontScale));
        attributes.set(NSFontAttributeName, Value(font));
        // A run keeps its own colour unless the label is highlighted with a highlighted colour or
        // disabled; then the Core Text key is removed so the label's colour is the only one left.
        if (!hasColour(attributes) || (highlighted_ && highlightedTextColor_) || !enabled_) {
            attributes.remove(kCTForegroundColorAttributeName);
            attributes.set(NSForegroundColorAttributeName, Value(colour));
        }
        std::shared_ptr<NSParagraphStyle> style = labelStyle;
        if (const Value* value = attributes.find(NSParagraphStyleAttributeName))
            if (auto own = value->objectAs<NSParagraphStyle>()) {
                auto wrapped = own->mutableCopy();
                wrapped->setLineBreakMode(wrappingFor(own->lineBreakMode()));
                style = wrapped;
            }
        attributes.set(NSParagraphStyleAttributeName, Value(std::static_pointer_cast<NSObject>(style)));
        text->setAttributes(attributes, range);
    }
    return text;
}

// The scale of the fonts that lets one line of text fit width, within the
// label's minimum; 1 when it fits already or the label does not adjust.
CGFloat UILabel::fittingScale(CGFloat width) const {
    // Only adjusting single-line labels with a positive width are ever scaled.
    if (!adjustsFontSizeToFitWidth_ || numberOfLines_ != 1 || width <= 0) return 1;
    const CGFloat natural = NSAttributedStringSingleLineWidth(styledText(1));
    if (natural <= width) return 1;
    CGFloat minimumScale = minimumScaleFactor_;
    // A positive minimum font size overrides the scale factor. Example: a minimum of 8 with a 16
    // pt font gives 0.5.
    if (minimumFontSize_ > 0 && font_->pointSize() > 0) minimumScale = minimumFontSize_ / font_->pointSize();
    minimumScale = std::clamp<CGFloat>(minimumScale, 0.01, 1);
    // Width grows about linearly with size; step down from the estimate
    // in half points until it fits, as the shaping may not be linear.
    CGFloat scale = std::max(minimumScale, width / natural);
    // Example: natural width 300 in width 200 starts at 0.667; with a 20 pt font each step lowers
    // the scale by 0.025, half a point.
    const CGFloat step = 0.5 / std::max<CGFloat>(1, font_->pointSize());
    // Each pass restyles and remeasures the whole text; the loop stops at the minimum even if the
    // line still overflows.
    while (scale > minimumScale && NSAttributedStringSingleLineWidth(styledText(scale)) > width)
        scale = std::max(minimumScale, scale - step);
    return scale;
}

// The scale follows the current bounds' width, so resizing can change the drawn font size.
std::shared_ptr<NSAttributedString> UILabel::displayedText() const { return styledText(fittingScale(bounds().size.width)); }

// This is the label font's size only; runs with their own fonts scale from their own sizes.
CGFloat UILabel::actualFontSize() const { return font_->pointSize() * fittingScale(bounds().size.width); }

CGRect UILabel::textRectForBounds(CGRect bounds, long numberOfLines) const {
    NSAttributedStringBox box;
    // A zero or negative side means no limit in that direction.
    box.size = CGSizeMake(bounds.size.width > 0 ? bounds.size.width : kUnbounded,
                          bounds.size.height > 0 ? bounds.size.height : kUnbounded);
    box.numberOfLines = numberOfLines;
    box.lastLineMode = lineBreakMode_;
    // The scale comes from the given width, and the line limit from the argument rather than
    // numberOfLines_.
    const CGSize size = NSAttributedStringSizeInBox(styledText(fittingScale(bounds.size.width)), box);
    // The origin is the bounds' own; only the size is measured.
    return CGRectMake(bounds.origin.x, bounds.origin.y, size.width, size.height);
}

void UILabel::drawTextInRect(CGRect rect) {
    auto context = UIGraphicsGetCurrentContext();
    // Nothing is drawn without a context or with empty text.
    if (!context || text_.empty()) return;
    auto text = styledText(fittingScale(rect.size.width));
    NSAttributedStringBox box;
    box.size = rect.size;
    box.numberOfLines = numberOfLines_;
    box.lastLineMode = lineBreakMode_;
    const CGSize used = NSAttributedStringSizeInBox(text, box);
    // Centred vertically; the lines keep the whole width for their alignment.
    const CGFloat top = rect.origin.y + std::floor((rect.size.height - used.height) / 2);
    // The shadow is set inside a saved graphics state, so it is gone once the text is drawn.
    context->saveGState();
    // Blur 0 makes the shadow a sharp copy of the text moved by shadowOffset_.
    if (shadowColor_) context->setShadowWithColor(shadowOffset_, 0, shadowColor_->CGColor());
    NSAttributedStringDrawInRect(text, CGRectMake(rect.origin.x, top, rect.size.width, used.height), numberOfLines_,
                                 lineBreakMode_);
    context->restoreGState();
}

void UILabel::drawRect(CGRect) { drawTextInRect(bounds()); }

// One line takes the whole text's width; several wrap at the given width.
// The height is never a limit: the label grows to show its lines.
CGSize UILabel::sizeThatFits(CGSize size) const {
    // One line or a zero width measures with no width limit, and the height is never limited.
    const CGFloat width = numberOfLines_ == 1 || size.width <= 0 ? kUnbounded : size.width;
    return textRectForBounds(CGRectMake(0, 0, width, kUnbounded), numberOfLines_).size;
}

CGSize UILabel::intrinsicContentSize() const {
    // preferredMaxLayoutWidth_ limits only multi-line labels; one line, or no positive preference,
    // is measured unbounded.
    const CGFloat width = numberOfLines_ != 1 && preferredMaxLayoutWidth_ > 0 ? preferredMaxLayoutWidth_ : kUnbounded;
    return textRectForBounds(CGRectMake(0, 0, width, kUnbounded), numberOfLines_).size;
}
