#pragma once
// Paragraph settings for attributed text: alignment, line breaking, spacing
// and indents, read by the text layout. NSParagraphStyle is read-only once
// shared; NSMutableParagraphStyle is the one callers build and change before
// handing it over. Equality compares every setting.

#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGGeometry.h"

enum NSTextAlignment {
    NSTextAlignmentLeft = 0,
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
    NSTextAlignmentJustified = 3,
    NSTextAlignmentNatural = 4,
};

enum NSLineBreakMode {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping = 1,
    NSLineBreakByClipping = 2,
    NSLineBreakByTruncatingHead = 3,
    NSLineBreakByTruncatingTail = 4,
    NSLineBreakByTruncatingMiddle = 5,
};

class NSMutableParagraphStyle;

class NSParagraphStyle : public NSObject {
public:
    static std::shared_ptr<NSParagraphStyle> defaultParagraphStyle();
    std::shared_ptr<NSMutableParagraphStyle> mutableCopy() const;

    NSTextAlignment alignment() const { return alignment_; }
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    // Extra space between the lines of a paragraph.
    CGFloat lineSpacing() const { return lineSpacing_; }
    // Space after and before a paragraph.
    CGFloat paragraphSpacing() const { return paragraphSpacing_; }
    CGFloat paragraphSpacingBefore() const { return paragraphSpacingBefore_; }
    // Natural line height times this (0: unchanged).
    CGFloat lineHeightMultiple() const { return lineHeightMultiple_; }
    CGFloat minimumLineHeight() const { return minimumLineHeight_; }
    CGFloat maximumLineHeight() const { return maximumLineHeight_; }
    // Indents from the leading edge; a tail indent ≤ 0 counts from the
    // trailing edge, a positive one is the line's length from the leading edge.
    CGFloat firstLineHeadIndent() const { return firstLineHeadIndent_; }
    CGFloat headIndent() const { return headIndent_; }
    CGFloat tailIndent() const { return tailIndent_; }

    bool isEqual(const NSObject& other) const override;

protected:
    NSTextAlignment alignment_ = NSTextAlignmentNatural;
    NSLineBreakMode lineBreakMode_ = NSLineBreakByWordWrapping;
    CGFloat lineSpacing_ = 0;
    CGFloat paragraphSpacing_ = 0;
    CGFloat paragraphSpacingBefore_ = 0;
    CGFloat lineHeightMultiple_ = 0;
    CGFloat minimumLineHeight_ = 0;
    CGFloat maximumLineHeight_ = 0;
    CGFloat firstLineHeadIndent_ = 0;
    CGFloat headIndent_ = 0;
    CGFloat tailIndent_ = 0;
};

class NSMutableParagraphStyle final : public NSParagraphStyle {
public:
    static std::shared_ptr<NSMutableParagraphStyle> create() { return std::make_shared<NSMutableParagraphStyle>(); }

    void setAlignment(NSTextAlignment value) { alignment_ = value; }
    void setLineBreakMode(NSLineBreakMode value) { lineBreakMode_ = value; }
    void setLineSpacing(CGFloat value) { lineSpacing_ = value; }
    void setParagraphSpacing(CGFloat value) { paragraphSpacing_ = value; }
    void setParagraphSpacingBefore(CGFloat value) { paragraphSpacingBefore_ = value; }
    void setLineHeightMultiple(CGFloat value) { lineHeightMultiple_ = value; }
    void setMinimumLineHeight(CGFloat value) { minimumLineHeight_ = value; }
    void setMaximumLineHeight(CGFloat value) { maximumLineHeight_ = value; }
    void setFirstLineHeadIndent(CGFloat value) { firstLineHeadIndent_ = value; }
    void setHeadIndent(CGFloat value) { headIndent_ = value; }
    void setTailIndent(CGFloat value) { tailIndent_ = value; }
};
