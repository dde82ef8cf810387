#pragma once
// UILabel: a view that shows read-only text, plain or attributed, laid out
// by the text engine: font, colour (and a highlighted colour), shadow,
// alignment, a number of lines (0: as many as needed), the line-break mode
// of the last line, and shrinking a one-line text to fit its width down to a
// minimum font size. The text is centred vertically in the bounds.
//
// Plain text takes the label's font, colour and alignment; attributed text
// keeps its own attributes and takes the label's only where it has none.
// Setting `text` replaces the attributed text and the other way round.
//
// Subclasses adjust the layout through textRectForBounds and drawTextInRect
// (drawRect calls drawTextInRect with the bounds). Labels do not take
// touches unless told to, and start with a white background as the platform
// did. Made with std::make_shared; main thread only.

#include <memory>
#include <string>

#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/ui/UIView.h"

class UIColor;
class UIFont;

enum UIBaselineAdjustment : long {
    UIBaselineAdjustmentAlignBaselines = 0,
    UIBaselineAdjustmentAlignCenters = 1,
    UIBaselineAdjustmentNone = 2,
};

class UILabel : public UIView {
public:
    UILabel();
    explicit UILabel(CGRect frame);
    ~UILabel() override;

    const std::string& text() const { return text_; }
    virtual void setText(const std::string& text);
    // nullptr when the label shows plain text.
    std::shared_ptr<NSAttributedString> attributedText() const { return attributedText_; }
    virtual void setAttributedText(const std::shared_ptr<const NSAttributedString>& text);

    // The 17-point system font by default; nullptr restores it.
    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(const std::shared_ptr<UIFont>& font);
    // Black by default; nullptr restores it.
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(const std::shared_ptr<UIColor>& color);
    // Used instead of textColor while highlighted; nullptr: textColor.
    const std::shared_ptr<UIColor>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const std::shared_ptr<UIColor>& color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // A disabled label draws its text greyed.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // A sharp shadow behind the text; nullptr (the default): none. The
    // offset is in points, y down; the default (0, −1) puts it above.
    const std::shared_ptr<UIColor>& shadowColor() const { return shadowColor_; }
    void setShadowColor(const std::shared_ptr<UIColor>& color);
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset);

    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    // 1 by default; 0 means any number.
    long numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(long lines);
    // How the last line ends when text is left over (truncating tail by
    // default); earlier lines wrap by words (by characters in character wrapping).
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode mode);

    // A one-line label shrinks its font, down to minimumFontSize (when
    // above 0) or to minimumScaleFactor × the font's size, until the text fits.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    CGFloat minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(CGFloat size);
    CGFloat minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(CGFloat factor);
    UIBaselineAdjustment baselineAdjustment() const { return baselineAdjustment_; }
    void setBaselineAdjustment(UIBaselineAdjustment adjustment) { baselineAdjustment_ = adjustment; }
    // The width a multi-line label wraps at for its intrinsic size (0: none).
    CGFloat preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(CGFloat width) { preferredMaxLayoutWidth_ = width; }

    // The rectangle the text takes within bounds with at most numberOfLines
    // lines (0: any), at the bounds' origin.
    virtual CGRect textRectForBounds(CGRect bounds, long numberOfLines) const;
    // Draws the text in rect, centred vertically, with the shadow.
    virtual void drawTextInRect(CGRect rect);

    // The text as drawn: the label's attributes filled in where the text has
    // none, the font shrunk when the label adjusts it to its width.
    std::shared_ptr<NSAttributedString> displayedText() const;
    // The font size the text is drawn at after adjusting to the width.
    CGFloat actualFontSize() const;

    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void setBackgroundColor(std::shared_ptr<UIColor> color) override;

private:
    std::shared_ptr<NSAttributedString> styledText(CGFloat fontScale) const;
    CGFloat fittingScale(CGFloat width) const;
    void textChanged();

    std::string text_;
    std::shared_ptr<NSAttributedString> attributedText_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    std::shared_ptr<UIColor> highlightedTextColor_;
    std::shared_ptr<UIColor> shadowColor_;
    CGSize shadowOffset_ = CGSizeMake(0, -1);
    NSTextAlignment textAlignment_ = NSTextAlignmentLeft;
    NSLineBreakMode lineBreakMode_ = NSLineBreakByTruncatingTail;
    UIBaselineAdjustment baselineAdjustment_ = UIBaselineAdjustmentAlignBaselines;
    long numberOfLines_ = 1;
    CGFloat minimumFontSize_ = 0;
    CGFloat minimumScaleFactor_ = 0;
    CGFloat preferredMaxLayoutWidth_ = 0;
    bool adjustsFontSizeToFitWidth_ = false;
    bool highlighted_ = false;
    bool enabled_ = true;
};

using UILabelPtr = std::shared_ptr<UILabel>;
