// LLAttributedLabel: links, data detection, hit testing, touches and the delegate.
#include <cmath>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/UITouch.h"
#include "widgets/link_label/LLAttributedLabel.h"

// Zero types drops the detector, and detectLinks then returns without scanning.
void LLAttributedLabel::setEnabledTextCheckingTypes(NSTextCheckingType types) {
    enabledTextCheckingTypes_ = types;
    dataDetector_ = types ? NSDataDetector::dataDetectorWithTypes(types) : nullptr;
}

// Matching runs on a background queue, and the results are added back on the main queue. The label
// is held weakly so a label destroyed meanwhile is not kept alive and gets nothing.
void LLAttributedLabel::detectLinks(const std::shared_ptr<NSAttributedString>& text) {
    std::weak_ptr<LLAttributedLabel> weak = std::static_pointer_cast<LLAttributedLabel>(shared_from_this());
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, text] {
        std::shared_ptr<NSDataDetector> detector;
        if (auto label = weak.lock()) detector = label->dataDetector_;
        if (!detector) return;
        auto results = detector->matchesInString(text->string(), 0, NSMakeRange(0, std::size_t(text->length())));
        // Without matches there is no hop to the main queue.
        if (results.empty()) return;
        dispatch_sync(dispatch_get_main_queue(), [weak, text, results] {
            auto label = weak.lock();
            // Matches for a text the label no longer shows are dropped.
            if (!label || !label->attributedText_ || label->attributedText_->string() != text->string()) return;
            // Detected links get the label's normal link attributes.
            label->addLinksWithTextCheckingResults(results, label->linkAttributes_);
        });
    });
}

// Each addLinkTo method wraps its value in a text checking result of the matching type. selectLink
// later routes the tap by that type.
void LLAttributedLabel::addLinkToURL(std::shared_ptr<NSURL> url, NSRange range) {
    addLinkWithTextCheckingResult(NSTextCheckingResult::linkCheckingResultWithRange(range, std::move(url)));
}

void LLAttributedLabel::addLinkToAddress(Value addressComponents, NSRange range) {
    addLinkWithTextCheckingResult(
        NSTextCheckingResult::addressCheckingResultWithRange(range, std::move(addressComponents)));
}

void LLAttributedLabel::addLinkToPhoneNumber(std::string phoneNumber, NSRange range) {
    addLinkWithTextCheckingResult(
        NSTextCheckingResult::phoneNumberCheckingResultWithRange(range, std::move(phoneNumber)));
}

void LLAttributedLabel::addLinkToDate(NSDate date, NSRange range) {
    addLinkWithTextCheckingResult(NSTextCheckingResult::dateCheckingResultWithRange(range, date));
}

// A date with a time zone lets selectLink prefer didSelectLinkWithDateTimeZone.
void LLAttributedLabel::addLinkToDate(NSDate date, std::string timeZone, double duration, NSRange range) {
    addLinkWithTextCheckingResult(
        NSTextCheckingResult::dateCheckingResultWithRange(range, date, std::move(timeZone), duration));
}

void LLAttributedLabel::addLinkToTransitInformation(Value components, NSRange range) {
    addLinkWithTextCheckingResult(
        NSTextCheckingResult::transitInformationCheckingResultWithRange(range, std::move(components)));
}

void LLAttributedLabel::addLinkWithTextCheckingResult(const NSTextCheckingResultPtr& result) {
    addLinkWithTextCheckingResult(result, linkAttributes_);
}

void LLAttributedLabel::addLinkWithTextCheckingResult(const NSTextCheckingResultPtr& result,
                                                      const ValueDictionary& attributes) {
    addLinksWithTextCheckingResults({result}, attributes);
}

// With empty attributes or no text, the links are still recorded and can be tapped, but keep their
// plain look.
void LLAttributedLabel::addLinksWithTextCheckingResults(const std::vector<NSTextCheckingResultPtr>& results,
                                                        const ValueDictionary& attributes) {
    if (!attributes.empty() && attributedText_) {
        auto text = attributedText_->mutableCopy();
        const auto length = std::size_t(text->length());
        for (const auto& result : results) {
            const NSRange range = result->range();
            // A range beyond the text is kept as a link but given no look.
            if (range.location <= length && range.length <= length - range.location)
                text->addAttributes(attributes, CFRangeMake(CFIndex(range.location), CFIndex(range.length)));
        }
        setAttributedText(text);
        setNeedsDisplay();
    }
    // Links are appended, and lookup searches from the back, so the newest link wins where ranges
    // overlap.
    links_.insert(links_.end(), results.begin(), results.end());
}

NSTextCheckingResultPtr LLAttributedLabel::linkAtPoint(CGPoint point) const {
    return linkAtCharacterIndex(characterIndexAtPoint(point));
}

// NSNotFound is returned for points outside the bounds or text rectangle, between lines, beside a
// line, or below the last counted line.
std::size_t LLAttributedLabel::characterIndexAtPoint(CGPoint point) const {
    if (!attributedText_ || !CGRectContainsPoint(bounds(), point)) return NSNotFound;
    const CGRect textRect = textRectForBounds(bounds(), numberOfLines());
    if (!CGRectContainsPoint(textRect, point)) return NSNotFound;

    // Relative to the text rectangle, with y growing upwards as the layout counts.
    point = CGPointMake(point.x - textRect.origin.x, point.y - textRect.origin.y);
    // Example: text rect height 50 and a tap 10 below its top give y = 40.
    point.y = textRect.size.height - point.y;

    // The frame is laid out again at origin zero for each hit test, using the same framesetter as
    // drawing.
    auto frame = framesetter()->createFrame(CFRangeMake(0, attributedText_->length()),
                                            CGRectMake(0, 0, textRect.size.width, textRect.size.height));
    if (!frame) return NSNotFound;
    const auto& lines = frame->lines();
    std::size_t count = lines.size();
    if (numberOfLines() > 0) count = std::min<std::size_t>(count, std::size_t(numberOfLines()));
    if (count == 0) return NSNotFound;
    const auto& origins = frame->lineOrigins();
    for (std::size_t i = 0; i < count; ++i) {
        const CGPoint origin = origins[i];
        CGFloat ascent = 0, descent = 0, leading = 0;
        const CGFloat width = CGFloat(lines[i]->typographicBounds(&ascent, &descent, &leading));
        const CGFloat yMax = std::ceil(origin.y + ascent);
        const CGFloat yMin = std::floor(origin.y - descent);
        // Lines come top first with falling origins. A point above this line's top is therefore
        // above every later line too, so the search stops.
        if (point.y > yMax) return NSNotFound;
        if (point.y >= yMin && point.x >= origin.x && point.x <= origin.x + width) {
            const CFIndex index =
                lines[i]->stringIndexForPosition(CGPointMake(point.x - origin.x, point.y - origin.y));
            // A negative index from the line maps to NSNotFound.
            return index < 0 ? NSNotFound : std::size_t(index);
        }
    }
    return NSNotFound;
}

NSTextCheckingResultPtr LLAttributedLabel::linkAtCharacterIndex(std::size_t index) const {
    for (auto it = links_.rbegin(); it != links_.rend(); ++it) {
        const NSRange range = (*it)->range();
        // Example: a range at 5 with length 3 covers 5, 6 and 7. For index 8 the test fails
        // because 3 < 3 is false.
        if (range.location <= index && index - range.location < range.length) return *it;
    }
    return nullptr;
}

// A snapshot of the text is taken before the first active styling, and each active look is built
// from that snapshot. Switching links therefore drops the previous look, and clearing restores the
// snapshot.
void LLAttributedLabel::setActiveLink(const NSTextCheckingResultPtr& link) {
    activeLink_ = link;
    if (link && !activeLinkAttributes_.empty()) {
        if (!inactiveAttributedText_) inactiveAttributedText_ = attributedText_ ? attributedText_->copy() : nullptr;
        if (!inactiveAttributedText_) return;
        auto text = inactiveAttributedText_->mutableCopy();
        const NSRange range = link->range();
        // An out-of-range link still becomes active but is not restyled.
        if (range.location + range.length <= std::size_t(text->length()))
            text->addAttributes(activeLinkAttributes_, CFRangeMake(CFIndex(range.location), CFIndex(range.length)));
        setAttributedText(text);
        setNeedsDisplay();
    } else if (inactiveAttributedText_) {
        setAttributedText(inactiveAttributedText_);
        inactiveAttributedText_ = nullptr;
        setNeedsDisplay();
    }
}

void LLAttributedLabel::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (!touches.empty()) {
        // Only the first touch is checked. A touch on a link is consumed and not passed to
        // UILabel.
        if (auto link = linkAtPoint(touches.front()->locationInView(this))) {
            setActiveLink(link);
            return;
        }
    }
    UILabel::touchesBegan(touches, event);
}

void LLAttributedLabel::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (!activeLink_) {
        UILabel::touchesMoved(touches, event);
        return;
    }
    // Moving off the active link clears it. touchesEnded then finds no active link and selects
    // nothing.
    if (!touches.empty() && linkAtPoint(touches.front()->locationInView(this)) != activeLink_) setActiveLink(nullptr);
}

void LLAttributedLabel::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (!activeLink_) {
        UILabel::touchesEnded(touches, event);
        return;
    }
    // The link is copied because setActiveLink(nullptr) clears activeLink_. The inactive look
    // returns before the delegate runs.
    const NSTextCheckingResultPtr link = activeLink_;
    setActiveLink(nullptr);
    selectLink(link);
}

void LLAttributedLabel::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (activeLink_)
        setActiveLink(nullptr);
    else
        UILabel::touchesCancelled(touches, event);
}

void LLAttributedLabel::selectLink(const NSTextCheckingResultPtr& link) {
    // The delegate is held weakly, and if it is gone nothing is called.
    auto delegate = delegate_.lock();
    if (!delegate) return;
    // A type whose specific callback is empty falls through to the generic callback. Example: a
    // date with a time zone but only didSelectLinkWithDate set goes to that date callback.
    switch (link->resultType()) {
    case NSTextCheckingTypeLink:
        if (delegate->didSelectLinkWithURL) return delegate->didSelectLinkWithURL(*this, link->URL());
        break;
    case NSTextCheckingTypeAddress:
        if (delegate->didSelectLinkWithAddress) return delegate->didSelectLinkWithAddress(*this, link->addressComponents());
        break;
    case NSTextCheckingTypePhoneNumber:
        if (delegate->didSelectLinkWithPhoneNumber)
            return delegate->didSelectLinkWithPhoneNumber(*this, link->phoneNumber());
        break;
    case NSTextCheckingTypeDate:
        if (link->timeZone() && delegate->didSelectLinkWithDateTimeZone)
            return delegate->didSelectLinkWithDateTimeZone(*this, *link->date(), *link->timeZone(), link->duration());
        if (delegate->didSelectLinkWithDate) return delegate->didSelectLinkWithDate(*this, *link->date());
        break;
    case NSTextCheckingTypeTransitInformation:
        if (delegate->didSelectLinkWithTransitInformation)
            return delegate->didSelectLinkWithTransitInformation(*this, link->components());
        break;
    default:
        break;
    }
    if (delegate->didSelectLinkWithTextCheckingResult) delegate->didSelectLinkWithTextCheckingResult(*this, link);
}

void LLAttributedLabel::setTintColor(std::shared_ptr<UIColor> color) {
    tintColor_ = std::move(color);
    // Setting the tint restyles the links at once.
    tintColorDidChange();
}

void LLAttributedLabel::tintColorDidChange() {
    if (!attributedText_) return;
    CGFloat white = 0, alpha = 0;
    auto tint = tintColor();
    // A tint that reads as a grey level (getWhite succeeds) swaps the link attributes for the
    // inactive ones. Any other tint, or no tint, swaps them back.
    const bool monochrome = tint && tint->getWhite(&white, &alpha);
    const ValueDictionary& toRemove = monochrome ? linkAttributes_ : inactiveLinkAttributes_;
    const ValueDictionary& toAdd = monochrome ? inactiveLinkAttributes_ : linkAttributes_;
    auto text = attributedText_->mutableCopy();
    const auto length = std::size_t(text->length());
    for (const auto& link : links_) {
        const NSRange range = link->range();
        // Links whose range runs past the text are skipped.
        if (range.location > length || range.length > length - range.location) continue;
        const CFRange cfRange = CFRangeMake(CFIndex(range.location), CFIndex(range.length));
        // The keys of the old set are removed before the new set is added, so attributes only in
        // the old set do not linger.
        for (const auto& key : toRemove.keys()) text->removeAttribute(key, cfRange);
        if (!toAdd.empty()) text->addAttributes(toAdd, cfRange);
    }
    setAttributedText(text);
    setNeedsDisplay();
}
