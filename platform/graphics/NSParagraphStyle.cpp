/*
 * Provides the shared default paragraph style, copies into a mutable style, and value equality.
 * mutableCopy and isEqual name the same eleven settings. A new setting has to be added to both, or
 * copies will drop it and styles that differ in it will compare equal.
 */
#include "platform/graphics/NSParagraphStyle.h"

#include "platform/foundation/ProcessLifetime.h"

std::shared_ptr<NSParagraphStyle> NSParagraphStyle::defaultParagraphStyle() {
    // Never destroyed: text is laid out on any thread, also while the process exits.
    static const ProcessLifetime<std::shared_ptr<NSParagraphStyle>> style(std::make_shared<NSMutableParagraphStyle>());
    // Every call returns the same object, built with the field defaults: natural alignment, word
    // wrapping, and zero spacing, heights and indents.
    return *style;
}

std::shared_ptr<NSMutableParagraphStyle> NSParagraphStyle::mutableCopy() const {
    auto copy = std::make_shared<NSMutableParagraphStyle>();
    copy->setLineBreakMode(lineBreakMode_);
    copy->setAlignment(alignment_);
    copy->setLineSpacing(lineSpacing_);
    copy->setParagraphSpacing(paragraphSpacing_);
    copy->setParagraphSpacingBefore(paragraphSpacingBefore_);
    copy->setLineHeightMultiple(lineHeightMultiple_);
    copy->setMinimumLineHeight(minimumLineHeight_);
    copy->setMaximumLineHeight(maximumLineHeight_);
    copy->setFirstLineHeadIndent(firstLineHeadIndent_);
    copy->setHeadIndent(headIndent_);
    copy->setTailIndent(tailIndent_);
    return copy;
}

bool NSParagraphStyle::isEqual(const NSObject& other) const {
    // Any NSParagraphStyle, mutable or not, compares by value. Any other NSObject type gives
    // false, and the settings compare exactly as floating-point values.
    auto* style = dynamic_cast<const NSParagraphStyle*>(&other);
    return style && style->alignment_ == alignment_ && style->lineBreakMode_ == lineBreakMode_ &&
           style->lineSpacing_ == lineSpacing_ && style->paragraphSpacing_ == paragraphSpacing_ &&
           style->paragraphSpacingBefore_ == paragraphSpacingBefore_ &&
           style->lineHeightMultiple_ == lineHeightMultiple_ && style->minimumLineHeight_ == minimumLineHeight_ &&
           style->maximumLineHeight_ == maximumLineHeight_ && style->firstLineHeadIndent_ == firstLineHeadIndent_ &&
           style->headIndent_ == headIndent_ && style->tailIndent_ == tailIndent_;
}
