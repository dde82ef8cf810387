// LLAttributedLabel: text, layout, size fitting and archiving.
#include "widgets/link_label/LLAttributedLabel.h"

#include <cmath>

#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/UIPasteboard.h"

namespace {

// Used as the width or height limit when a direction should not bound a measurement; 100000 points
// exceeds any real label.
constexpr CGFloat kUnconstrained = 100000;

// Builds one of the three link looks set up in commonInit: an underline flag, a foreground colour
// and a word-wrapping paragraph style, keyed by the text engine's attribute names.
ValueDictionary defaultLinkAttributes(bool underline, const std::shared_ptr<UIColor>& color) {
    auto paragraph = NSMutableParagraphStyle::create();
    paragraph->setLineBreakMode(NSLineBreakByWordWrapping);
    return ValueDictionary{{kCTUnderlineStyleAttributeName, Value(underline)},
                           {kCTForegroundColorAttributeName, Value(color)},
                           {kCTParagraphStyleAttributeName, Value(std::static_pointer_cast<NSParagraphStyle>(paragraph))}};
}

// The size of `range` of the framesetter's text, as much as `numberOfLines` lines hold.
CGSize fittingSize(const CTFramesetterRef& framesetter, const NSAttributedString& text, CGSize size,
                   long numberOfLines) {
    // By default the whole text is measured, wrapped to the caller's width with no height limit; a
    // numberOfLines of 0 or below keeps this.
    CFRange range = CFRangeMake(0, text.length());
    CGSize constraints = CGSizeMake(size.width, kUnconstrained);
    // A one-line label is measured with neither width nor height bounded, so the result is the
    // width of the text laid out on a single line.
    if (numberOfLines == 1) {
        constraints = CGSizeMake(kUnconstrained, kUnconstrained);
    } else if (numberOfLines > 1) {
        // For several lines the text is first laid out at the caller's width to find where the
        // numberOfLines-th line ends, and only that prefix is measured.
        auto frame = framesetter->createFrame(CFRangeMake(0, 0), CGRectMake(0, 0, constraints.width, kUnconstrained));
        const auto& lines = frame->lines();
        if (!lines.empty()) {
            // lines is non-empty here, so subtracting one cannot wrap; e.g. numberOfLines 3 over a
            // 5-line frame gives index 2, and over a 2-line frame index 1, which measures all the
            // text.
            const std::size_t last = std::min<std::size_t>(std::size_t(numberOfLines), lines.size()) - 1;
            const CFRange lineRange = lines[last]->stringRange();
            range = CFRangeMake(0, lineRange.location + lineRange.length);
        }
    }
    // Rounded up to whole points, so a fractional width such as 120.3 becomes 121.
    const CGSize suggested = framesetter->suggestFrameSizeWithConstraints(range, constraints);
    return CGSizeMake(std::ceil(suggested.width), std::ceil(suggested.height));
}

}  // namespace

// Frame-based construction only applies the defaults of commonInit.
LLAttributedLabel::LLAttributedLabel(CGRect frame) : UILabel(frame) { commonInit(); }

LLAttributedLabel::LLAttributedLabel(NSCoder& coder) : UILabel(CGRectZero) {
    // Defaults come first; each archived key that is present then overrides its field, so an
    // archive without a key leaves that default in place.
    commonInit();
    if (coder.containsValueForKey("links")) {
        // An archived "links" value that is not an array leaves no links; array items that are not
        // text checking results are skipped.
        links_.clear();
        const Value archived = coder.decodeObjectForKey("links");
        if (const auto* array = archived.ifArray()) {
            for (const Value& item : *array)
                if (auto link = item.objectAs<NSTextCheckingResult>()) links_.push_back(link);
        }
    }
    // A stored value that is not a dictionary is ignored, keeping the default link look from
    // commonInit.
    auto readAttributes = [&](const char* key, ValueDictionary& into) {
        if (!coder.containsValueForKey(key)) return;
        const Value archived = coder.decodeObjectForKey(key);
        if (const auto* dictionary = archived.ifDictionary()) into = *dictionary;
    };
    readAttributes("linkAttributes", linkAttributes_);
    readAttributes("activeLinkAttributes", activeLinkAttributes_);
    readAttributes("inactiveLinkAttributes", inactiveLinkAttributes_);
    // Checking types are read under the key they are written with; older
    // archives named them "dataDetectorTypes".
    for (const char* key : {"dataDetectorTypes", "enabledTextCheckingTypes"})
        if (coder.containsValueForKey(key))
            setEnabledTextCheckingTypes(NSTextCheckingType(coder.decodeInt64ForKey(key)));
    // These numbers were narrowed to float by encodeWithCoder, so they come back with float
    // precision.
    if (coder.containsValueForKey("shadowRadius")) shadowRadius_ = coder.decodeFloatForKey("shadowRadius");
    if (coder.containsValueForKey("highlightedShadowRadius"))
        highlightedShadowRadius_ = coder.decodeFloatForKey("highlightedShadowRadius");
    if (coder.containsValueForKey("highlightedShadowOffset")) {
        // Reads the width and height dictionary that encodeWithCoder writes under this key.
        const Value offset = coder.decodeObjectForKey("highlightedShadowOffset");
        highlightedShadowOffset_ = CGSizeMake(offset["width"].doubleValue(), offset["height"].doubleValue());
    }
    if (coder.containsValueForKey("highlightedShadowColor"))
        highlightedShadowColor_ = coder.decodeObjectOfClass<UIColor>("highlightedShadowColor");
    if (coder.containsValueForKey("firstLineIndent")) firstLineIndent_ = coder.decodeFloatForKey("firstLineIndent");
    if (coder.containsValueForKey("leading")) leading_ = coder.decodeFloatForKey("leading");
    if (coder.containsValueForKey("lineHeightMultiple"))
        lineHeightMultiple_ = coder.decodeFloatForKey("lineHeightMultiple");
    if (coder.containsValueForKey("textInsets")) {
        const Value insets = coder.decodeObjectForKey("textInsets");
        // Each side is read by name and placed in UIEdgeInsets order: top, left, bottom, right.
        textInsets_ = UIEdgeInsets{insets["top"].doubleValue(), insets["left"].doubleValue(),
                                   insets["bottom"].doubleValue(), insets["right"].doubleValue()};
    }
    if (coder.containsValueForKey("verticalAlignment"))
        verticalAlignment_ = LLVerticalAlignment(coder.decodeIntegerForKey("verticalAlignment"));
    if (coder.containsValueForKey("truncationTokenString"))
        truncationTokenString_ = coder.decodeObjectForKey("truncationTokenString").stringValue();
    // Restored through setAttributedText rather than setText, so the decoded links are kept, no
    // label attributes are added and no detection starts.
    if (coder.containsValueForKey("attributedText"))
        setAttributedText(coder.decodeObjectOfClass<NSAttributedString>("attributedText"));
}

LLAttributedLabel::~LLAttributedLabel() = default;

void LLAttributedLabel::commonInit() {
    // Enables the touches the link handling relies on, limited to a single touch.
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(false);
    textInsets_ = UIEdgeInsets{0, 0, 0, 0};
    links_.clear();
    // Default looks: links underlined in blue, the active link red and inactive links grey, both
    // without underline.
    linkAttributes_ = defaultLinkAttributes(true, UIColor::blueColor());
    activeLinkAttributes_ = defaultLinkAttributes(false, UIColor::redColor());
    inactiveLinkAttributes_ = defaultLinkAttributes(false, UIColor::grayColor());
}

void LLAttributedLabel::encodeWithCoder(NSCoder& coder) const {
    Value links = Value::array();
    // Links are archived as an array in list order, and the coder constructor appends them back in
    // that order.
    for (const auto& link : links_) links.append(Value(link));
    coder.encodeObject(links, "links");
    coder.encodeObject(Value(linkAttributes_), "linkAttributes");
    coder.encodeObject(Value(activeLinkAttributes_), "activeLinkAttributes");
    coder.encodeObject(Value(inactiveLinkAttributes_), "inactiveLinkAttributes");
    // Written under the newer key only; the coder constructor still accepts the older
    // "dataDetectorTypes".
    coder.encodeInt64(int64_t(enabledTextCheckingTypes_), "enabledTextCheckingTypes");
    // CGFloat values are narrowed to float here, so they round-trip with float precision only.
    coder.encodeFloat(float(shadowRadius_), "shadowRadius");
    coder.encodeFloat(float(highlightedShadowRadius_), "highlightedShadowRadius");
    coder.encodeObject(Value::dictionary({{"width", Value(highlightedShadowOffset_.width)},
                                          {"height", Value(highlightedShadowOffset_.height)}}),
                       "highlightedShadowOffset");
    // A missing colour is written as an empty Value, so the key is still present in the archive.
    coder.encodeObject(highlightedShadowColor_ ? Value(highlightedShadowColor_) : Value(), "highlightedShadowColor");
    coder.encodeFloat(float(firstLineIndent_), "firstLineIndent");
    coder.encodeFloat(float(leading_), "leading");
    coder.encodeFloat(float(lineHeightMultiple_), "lineHeightMultiple");
    coder.encodeObject(Value::dictionary({{"top", Value(textInsets_.top)},
                                          {"left", Value(textInsets_.left)},
                                          {"bottom", Value(textInsets_.bottom)},
                                          {"right", Value(textInsets_.right)}}),
                       "textInsets");
    coder.encodeInteger(verticalAlignment_, "verticalAlignment");
    coder.encodeObject(Value(truncationTokenString_), "truncationTokenString");
    // An absent text is written as an empty Value, as for the shadow colour.
    coder.encodeObject(attributedText_ ? Value(attributedText_) : Value(), "attributedText");
}

// Copies the plain string held by the base label, which setText keeps equal to the attributed
// text's characters.
void LLAttributedLabel::copy() { UIPasteboard::generalPasteboard()->setString(text()); }

// Text.

ValueDictionary LLAttributedLabel::labelAttributes() const {
    auto paragraph = NSMutableParagraphStyle::create();
    // The paragraph style carries the label's spacing: the top inset becomes space before the
    // paragraph, the bottom inset space after it, the left inset plus firstLineIndent the indent
    // of every line, and the right inset a negative tail indent measured from the trailing edge;
    // e.g. firstLineIndent 4 with a left inset of 10 indents all lines by 14.
    paragraph->setAlignment(textAlignment());
    paragraph->setLineSpacing(leading_);
    paragraph->setLineHeightMultiple(lineHeightMultiple_);
    paragraph->setParagraphSpacingBefore(textInsets_.top);
    paragraph->setParagraphSpacing(textInsets_.bottom);
    paragraph->setFirstLineHeadIndent(firstLineIndent_ + textInsets_.left);
    paragraph->setHeadIndent(firstLineIndent_ + textInsets_.left);
    paragraph->setTailIndent(-textInsets_.right);
    // Only a one-line label keeps its own line break mode; multi-line text always wraps by word.
    paragraph->setLineBreakMode(numberOfLines() == 1 ? lineBreakMode() : NSLineBreakByWordWrapping);
    ValueDictionary attributes;
    // Without a font the font attribute is left out.
    if (auto labelFont = font()) attributes.set(kCTFontAttributeName, Value(labelFont));
    attributes.set(kCTForegroundColorAttributeName, Value(textColor()));
    attributes.set(kCTParagraphStyleAttributeName, Value(std::static_pointer_cast<NSParagraphStyle>(paragraph)));
    return attributes;
}

// An empty ConfigureBlock means the text is used without configuration.
void LLAttributedLabel::setText(const std::string& text) { setText(text, ConfigureBlock()); }

void LLAttributedLabel::setText(const std::string& text, const ConfigureBlock& block) {
    auto mutableText = NSMutableAttributedString::create(text, labelAttributes());
    // The block may return a different string; whatever it returns is what the label shows.
    setText(block ? block(mutableText) : mutableText);
}

void LLAttributedLabel::setText(const std::shared_ptr<NSAttributedString>& text, const ConfigureBlock& block) {
    // A null string goes straight to the clearing path, which empties the text and the links.
    if (!text) {
        setText(std::shared_ptr<NSAttributedString>());
        return;
    }
    auto mutableText = text->mutableCopy();
    // Label attributes are added over the whole copy, so attributed input also receives the
    // label's font, colour and paragraph style.
    mutableText->addAttributes(labelAttributes(), CFRangeMake(0, mutableText->length()));
    setText(block ? block(mutableText) : mutableText);
}

void LLAttributedLabel::setText(const std::shared_ptr<NSAttributedString>& text) {
    // New text must survive the end of a touch on a link of the old text:
    // the saved look of the old text is forgotten before the link is cleared.
    inactiveAttributedText_ = nullptr;
    // links_ is cleared after the text is set, so explicit links must be added after setText;
    // detection runs only when some checking type is enabled.
    setAttributedText(text);
    setActiveLink(nullptr);
    links_.clear();
    if (attributedText_ && enabledTextCheckingTypes_) detectLinks(attributedText_);
    // The base label receives the plain string, so text() and copy() match what is drawn; it is
    // empty when the text is cleared.
    UILabel::setText(attributedText_ ? attributedText_->string() : std::string());
}

void LLAttributedLabel::setAttributedText(const std::shared_ptr<const NSAttributedString>& text) {
    // The same pointer or equal content returns early, keeping the cached framesetter and avoiding
    // a redraw.
    if (text == attributedText_) return;
    if (text && attributedText_ && text->isEqualToAttributedString(*attributedText_)) return;
    // The stored value is the result of copy(), not the caller's pointer.
    attributedText_ = text ? text->copy() : nullptr;
    setNeedsFramesetter();
    setNeedsDisplay();
}

// Layout.

void LLAttributedLabel::setNeedsFramesetter() {
    // The rendered text bakes in the current text colour, so it is dropped along with the
    // framesetter.
    renderedAttributedText_ = nullptr;
    needsFramesetter_ = true;
}

CTFramesetterRef LLAttributedLabel::framesetter() const {
    // Rebuilt lazily on the first call after setNeedsFramesetter, with the mutex held. With no
    // text an empty string is laid out, so callers always get a framesetter. The highlight
    // framesetter is dropped together with it.
    if (needsFramesetter_) {
        std::lock_guard lock(framesetterMutex_);
        auto text = renderedAttributedText();
        framesetter_ = CTFramesetter::createWithAttributedString(text ? *text : *NSAttributedString::create(""));
        highlightFramesetter_ = nullptr;
        needsFramesetter_ = false;
    }
    return framesetter_;
}

std::shared_ptr<NSAttributedString> LLAttributedLabel::renderedAttributedText() const {
    // Built once per cache generation from attributedText_: runs whose
    // foreground-colour-from-context attribute is true get the label's text colour as their
    // attributes, so the drawn colour follows the label.
    if (!renderedAttributedText_ && attributedText_) {
        auto text = attributedText_->mutableCopy();
        const auto color = textColor();
        text->enumerateAttributesInRange(
            CFRangeMake(0, text->length()), [&](const ValueDictionary& attributes, CFRange range, bool*) {
                const Value* fromContext = attributes.find(kCTForegroundColorFromContextAttributeName);
                if (fromContext && fromContext->boolValue())
                    text->setAttributes(ValueDictionary{{kCTForegroundColorAttributeName, Value(color)}}, range);
            });
        renderedAttributedText_ = text->copy();
    }
    return renderedAttributedText_;
}

std::shared_ptr<UIColor> LLAttributedLabel::textColor() const {
    auto color = UILabel::textColor();
    // A label with no text colour draws in black, and setTextColor compares against this value.
    return color ? color : UIColor::blackColor();
}

void LLAttributedLabel::setTextColor(const std::shared_ptr<UIColor>& color) {
    const auto previous = textColor();
    UILabel::setTextColor(color);
    // Compared by pointer: setting the same colour object again keeps the cache, while an equal
    // but distinct object rebuilds it.
    if (previous != color) {
        setNeedsFramesetter();
        setNeedsDisplay();
    }
}

void LLAttributedLabel::setHighlighted(bool highlighted) {
    UILabel::setHighlighted(highlighted);
    setNeedsDisplay();
}

CGRect LLAttributedLabel::textRectForBounds(CGRect bounds, long numberOfLines) const {
    if (!attributedText_) return UILabel::textRectForBounds(bounds, numberOfLines);
    CGRect textRect = bounds;
    const CGFloat pointSize = font() ? font()->pointSize() : 0;
    // The text rect is at least two font sizes tall; e.g. it is 24 points for a 12-point font in
    // 10-point-tall bounds.
    textRect.size.height = std::max(pointSize * 2, bounds.size.height);
    const CGSize suggested = framesetter()->suggestFrameSizeWithConstraints(
        CFRangeMake(0, attributedText_->length()), textRect.size);
    const CGSize text = CGSizeMake(std::ceil(suggested.width), std::ceil(suggested.height));
    // Shorter text moves down within the bounds. For 50-point bounds and 21-point text, centre
    // gives floor((50 - 21) / 2) = 14, bottom gives 29, and top leaves the text at the top.
    if (text.height < textRect.size.height) {
        CGFloat yOffset = 0;
        switch (verticalAlignment_) {
        case LLVerticalAlignmentCenter: yOffset = std::floor((bounds.size.height - text.height) / 2); break;
        case LLVerticalAlignmentBottom: yOffset = bounds.size.height - text.height; break;
        case LLVerticalAlignmentTop: break;
        }
        textRect.origin.y += yOffset;
    }
    return textRect;
}

CGSize LLAttributedLabel::sizeThatFits(CGSize size) const {
    if (!attributedText_) return UILabel::sizeThatFits(size);
    // Uses the label's own line count and cached framesetter.
    return fittingSize(framesetter(), *attributedText_, size, numberOfLines());
}

// The base label's intrinsic size serves as the constraint, and its width bounds the wrapping.
CGSize LLAttributedLabel::intrinsicContentSize() const { return sizeThatFits(UILabel::intrinsicContentSize()); }

CGSize LLAttributedLabel::sizeThatFitsAttributedString(const std::shared_ptr<NSAttributedString>& text, CGSize size,
                                                       long numberOfLines) {
    // Null text measures zero; otherwise a fresh framesetter is built on each call, independent of
    // any label's cache.
    if (!text) return CGSizeMake(0, 0);
    return fittingSize(CTFramesetter::createWithAttributedString(*text), *text, size, numberOfLines);
}
