#pragma once
// LLAttributedLabel: a label that lays out and draws attributed text itself
// on the text engine (framesetters, frames, lines), and makes ranges of its
// text tappable links: explicit ones (URL, address, phone number, date,
// transit information) and, when checking types are enabled, those a data
// detector finds in the background.
//
// Layout: the framesetter is built from the rendered text on demand and
// cached until the text or the text colour object changes. The text sits in
// the bounds with a vertical alignment (0 centre, 1 top, 2 bottom); the
// label sizes to fit, truncates the last visible line with a token for the
// head, middle and tail modes, and draws two custom attribute families of
// its own: rounded run backgrounds ("LLBackground...") and strike-outs.
//
// Touches: a touch that begins on a link makes it the active link (drawn with
// the active-link attributes); lifting the finger on it tells the delegate;
// leaving the link or a cancelled touch clears it and tells nobody.
// Detection results for a text that has changed meanwhile are dropped.
//
// Threading: main thread only, except the data detection task, which reads
// only the detector and the searched text and holds the label weakly.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSDataDetector.h"
#include "platform/foundation/NSTextCheckingResult.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIEdgeInsets.h"
#include "platform/ui/UILabel.h"
#include "widgets/link_label/LLAttributedLabelDelegate.h"

// Custom attributes the label draws itself: fill and stroke colours (UIColor
// or CGColor), the padding (a dictionary of "top", "left", "bottom" and
// "right" numbers), line width and corner radius (numbers), strike-out (boolean).
inline constexpr const char* kLLBackgroundFillColorAttributeName = "LLBackgroundFillColor";
inline constexpr const char* kLLBackgroundStrokeColorAttributeName = "LLBackgroundStrokeColor";
inline constexpr const char* kLLBackgroundFillPaddingAttributeName = "LLBackgroundFillPadding";
inline constexpr const char* kLLBackgroundLineWidthAttributeName = "LLBackgroundLineWidth";
inline constexpr const char* kLLBackgroundCornerRadiusAttributeName = "LLBackgroundCornerRadius";
inline constexpr const char* kLLStrikeOutAttributeName = "LLStrikeOutAttribute";

enum LLVerticalAlignment : long {
    LLVerticalAlignmentCenter = 0,
    LLVerticalAlignmentTop = 1,
    LLVerticalAlignmentBottom = 2,
};

class LLAttributedLabel : public UILabel {
public:
    using ConfigureBlock =
        std::function<std::shared_ptr<NSMutableAttributedString>(std::shared_ptr<NSMutableAttributedString>)>;

    explicit LLAttributedLabel(CGRect frame = CGRectZero);
    // Restores what encodeWithCoder wrote; absent keys keep the defaults.
    explicit LLAttributedLabel(NSCoder& coder);
    ~LLAttributedLabel() override;

    // Text. A plain text takes the label attributes (font, colour, paragraph
    // settings) over its whole length; an attributed one is used as it is.
    void setText(const std::string& text) override;
    void setText(const std::shared_ptr<NSAttributedString>& text);
    void setText(const std::string& text, const ConfigureBlock& block);
    void setText(const std::shared_ptr<NSAttributedString>& text, const ConfigureBlock& block);
    const std::shared_ptr<NSAttributedString>& attributedText() const { return attributedText_; }
    // Stores a copy when it differs from the current text; then the layout
    // is rebuilt and the label redrawn.
    void setAttributedText(const std::shared_ptr<const NSAttributedString>& text) override;

    std::shared_ptr<LLAttributedLabelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<LLAttributedLabelDelegate>& delegate) { delegate_ = delegate; }

    NSTextCheckingType enabledTextCheckingTypes() const { return enabledTextCheckingTypes_; }
    void setEnabledTextCheckingTypes(NSTextCheckingType types);
    NSTextCheckingType dataDetectorTypes() const { return enabledTextCheckingTypes(); }
    void setDataDetectorTypes(NSTextCheckingType types) { setEnabledTextCheckingTypes(types); }

    const std::vector<NSTextCheckingResultPtr>& links() const { return links_; }
    const ValueDictionary& linkAttributes() const { return linkAttributes_; }
    void setLinkAttributes(ValueDictionary attributes) { linkAttributes_ = std::move(attributes); }
    const ValueDictionary& activeLinkAttributes() const { return activeLinkAttributes_; }
    void setActiveLinkAttributes(ValueDictionary attributes) { activeLinkAttributes_ = std::move(attributes); }
    const ValueDictionary& inactiveLinkAttributes() const { return inactiveLinkAttributes_; }
    void setInactiveLinkAttributes(ValueDictionary attributes) { inactiveLinkAttributes_ = std::move(attributes); }

    CGFloat shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(CGFloat radius) { shadowRadius_ = radius; }
    CGFloat highlightedShadowRadius() const { return highlightedShadowRadius_; }
    void setHighlightedShadowRadius(CGFloat radius) { highlightedShadowRadius_ = radius; }
    CGSize highlightedShadowOffset() const { return highlightedShadowOffset_; }
    void setHighlightedShadowOffset(CGSize offset) { highlightedShadowOffset_ = offset; }
    const std::shared_ptr<UIColor>& highlightedShadowColor() const { return highlightedShadowColor_; }
    void setHighlightedShadowColor(std::shared_ptr<UIColor> color) { highlightedShadowColor_ = std::move(color); }
    // Paragraph values take effect the next time text is set with the label attributes.
    CGFloat firstLineIndent() const { return firstLineIndent_; }
    void setFirstLineIndent(CGFloat value) { firstLineIndent_ = value; }
    CGFloat leading() const { return leading_; }
    void setLeading(CGFloat value) { leading_ = value; }
    CGFloat lineHeightMultiple() const { return lineHeightMultiple_; }
    void setLineHeightMultiple(CGFloat value) { lineHeightMultiple_ = value; }
    UIEdgeInsets textInsets() const { return textInsets_; }
    void setTextInsets(UIEdgeInsets insets) { textInsets_ = insets; }
    LLVerticalAlignment verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(LLVerticalAlignment alignment) { verticalAlignment_ = alignment; }
    const std::string& truncationTokenString() const { return truncationTokenString_; }
    void setTruncationTokenString(std::string token) { truncationTokenString_ = std::move(token); }
    const ValueDictionary& truncationTokenStringAttributes() const { return truncationTokenStringAttributes_; }
    void setTruncationTokenStringAttributes(ValueDictionary attributes) {
        truncationTokenStringAttributes_ = std::move(attributes);
    }

    // Layout.
    void setNeedsFramesetter();
    bool needsFramesetter() const { return needsFramesetter_; }
    CTFramesetterRef framesetter() const;
    std::shared_ptr<NSAttributedString> renderedAttributedText() const;
    // The label's text colour, black when it has none.
    std::shared_ptr<UIColor> textColor() const;
    void setTextColor(const std::shared_ptr<UIColor>& color);
    void setHighlighted(bool highlighted);
    CGRect textRectForBounds(CGRect bounds, long numberOfLines) const override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    static CGSize sizeThatFitsAttributedString(const std::shared_ptr<NSAttributedString>& text, CGSize size,
                                               long numberOfLines);
    // The label attributes built from the label's current settings.
    ValueDictionary labelAttributes() const;

    // Drawing.
    void drawTextInRect(CGRect rect) override;

    // Links.
    void addLinkToURL(std::shared_ptr<NSURL> url, NSRange range);
    void addLinkToAddress(Value addressComponents, NSRange range);
    void addLinkToPhoneNumber(std::string phoneNumber, NSRange range);
    void addLinkToDate(NSDate date, NSRange range);
    void addLinkToDate(NSDate date, std::string timeZone, double duration, NSRange range);
    void addLinkToTransitInformation(Value components, NSRange range);
    void addLinkWithTextCheckingResult(const NSTextCheckingResultPtr& result);
    void addLinkWithTextCheckingResult(const NSTextCheckingResultPtr& result, const ValueDictionary& attributes);
    void addLinksWithTextCheckingResults(const std::vector<NSTextCheckingResultPtr>& results,
                                         const ValueDictionary& attributes);
    NSTextCheckingResultPtr linkAtPoint(CGPoint point) const;
    // NSNotFound when no character lies under the point.
    std::size_t characterIndexAtPoint(CGPoint point) const;
    NSTextCheckingResultPtr linkAtCharacterIndex(std::size_t index) const;
    const NSTextCheckingResultPtr& activeLink() const { return activeLink_; }
    void setActiveLink(const NSTextCheckingResultPtr& link);

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    // Links take the inactive look while the tint colour is grey.
    const std::shared_ptr<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::shared_ptr<UIColor> color);
    void tintColorDidChange();

    // Archiving.
    void encodeWithCoder(NSCoder& coder) const;

    // The copy command puts the label's text on the general pasteboard; it
    // is the only edit command the label offers.
    void copy();
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action) const { return action == "copy:"; }

    // The drawing steps, for subclasses.
    void drawFramesetter(const CTFramesetterRef& framesetter, const std::shared_ptr<NSAttributedString>& text,
                         CFRange textRange, CGRect rect, CGContext& context);
    void drawBackground(const CTFrameRef& frame, CGRect rect, CGContext& context);
    void drawStrike(const CTFrameRef& frame, CGRect rect, CGContext& context);
    // The last visible line cut with the truncation token, when the line break
    // mode truncates and the text goes on beyond it; nullptr otherwise.
    CTLineRef truncatedLastLine(const CTFrameRef& frame, const std::shared_ptr<NSAttributedString>& text,
                                CFRange textRange, CGRect rect) const;

private:
    void commonInit();
    void detectLinks(const std::shared_ptr<NSAttributedString>& text);
    void selectLink(const NSTextCheckingResultPtr& link);

    std::weak_ptr<LLAttributedLabelDelegate> delegate_;
    NSTextCheckingType enabledTextCheckingTypes_ = 0;
    std::vector<NSTextCheckingResultPtr> links_;
    ValueDictionary linkAttributes_;
    ValueDictionary activeLinkAttributes_;
    ValueDictionary inactiveLinkAttributes_;
    CGFloat shadowRadius_ = 0;
    CGFloat highlightedShadowRadius_ = 0;
    CGSize highlightedShadowOffset_;
    std::shared_ptr<UIColor> highlightedShadowColor_;
    CGFloat firstLineIndent_ = 0;
    CGFloat leading_ = 0;
    CGFloat lineHeightMultiple_ = 0;
    UIEdgeInsets textInsets_;
    LLVerticalAlignment verticalAlignment_ = LLVerticalAlignmentCenter;
    std::string truncationTokenString_;
    ValueDictionary truncationTokenStringAttributes_;
    std::shared_ptr<NSAttributedString> attributedText_;
    std::shared_ptr<UIColor> tintColor_;

    std::shared_ptr<NSAttributedString> inactiveAttributedText_;
    std::shared_ptr<NSDataDetector> dataDetector_;
    NSTextCheckingResultPtr activeLink_;
    // The layout cache, rebuilt on demand (also from const measuring calls).
    mutable std::shared_ptr<NSAttributedString> renderedAttributedText_;
    mutable CTFramesetterRef framesetter_;
    mutable CTFramesetterRef highlightFramesetter_;
    mutable bool needsFramesetter_ = false;
    mutable std::mutex framesetterMutex_;
};
