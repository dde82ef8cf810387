#pragma once
// Layout attributes of the small tables (QDTableCollectionViewLayout): on top
// of the frame they tell a table cell its text colour (nullptr: keep the
// cell's own) and alignment, and tell the empty-table row its text. A copy
// carries all three, so the collection view sees a changed colour or text.

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/NSParagraphStyle.h"
#include "platform/ui/UICollectionViewLayoutAttributes.h"

class UIColor;

class QDTableLayoutAttributes : public UICollectionViewLayoutAttributes {
public:
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> color) { textColor_ = std::move(color); }
    const std::optional<std::string>& emptyString() const { return emptyString_; }
    void setEmptyString(std::optional<std::string> text) { emptyString_ = std::move(text); }
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment) { textAlignment_ = alignment; }

    std::shared_ptr<UICollectionViewLayoutAttributes> copy() const override;
    bool isEqual(const NSObject& other) const override;

private:
    std::shared_ptr<UIColor> textColor_;
    std::optional<std::string> emptyString_;
    NSTextAlignment textAlignment_ = NSTextAlignmentLeft;
};

using QDTableLayoutAttributesPtr = std::shared_ptr<QDTableLayoutAttributes>;
