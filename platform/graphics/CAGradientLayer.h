#pragma once
// A layer that fills its (rounded) bounds with an axial gradient between
// startPoint and endPoint, given in units of the bounds (0 to 1), extended
// beyond both ends. Main thread, like every layer.

#include <memory>
#include <vector>

#include "platform/graphics/CALayer.h"

class CAGradientLayer final : public CALayer {
public:
    static std::shared_ptr<CAGradientLayer> layer() { return std::make_shared<CAGradientLayer>(); }

    const std::vector<CGColorRef>& colors() const { return colors_; }
    void setColors(std::vector<CGColorRef> colors) { colors_ = std::move(colors); }
    // One per colour, or empty for an even spread.
    const std::vector<CGFloat>& locations() const { return locations_; }
    void setLocations(std::vector<CGFloat> locations) { locations_ = std::move(locations); }
    CGPoint startPoint() const { return startPoint_; }
    void setStartPoint(CGPoint point) { startPoint_ = point; }
    CGPoint endPoint() const { return endPoint_; }
    void setEndPoint(CGPoint point) { endPoint_ = point; }

    void drawInContext(CGContext& context) override;

private:
    std::vector<CGColorRef> colors_;
    std::vector<CGFloat> locations_;
    CGPoint startPoint_{0.5, 0};
    CGPoint endPoint_{0.5, 1};
};
