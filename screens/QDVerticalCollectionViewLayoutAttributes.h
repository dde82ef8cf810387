#pragma once
// Layout attributes that also carry a colour, so that the vertical layout
// can tell its background bands what to paint. A copy keeps the colour.

#include <memory>

#include "platform/ui/UICollectionViewLayoutAttributes.h"

class UIColor;

class QDVerticalCollectionViewLayoutAttributes : public UICollectionViewLayoutAttributes {
public:
    const std::shared_ptr<UIColor>& color() const { return color_; }
    void setColor(std::shared_ptr<UIColor> color) { color_ = std::move(color); }

    std::shared_ptr<UICollectionViewLayoutAttributes> copy() const override;
    bool isEqual(const NSObject& other) const override;

private:
    std::shared_ptr<UIColor> color_;
};
