#pragma once
// A colour gradient: colours at locations from 0 to 1 (evenly spread when no
// locations are given). Immutable and shared; drawn by CGContext.

#include <memory>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGColor.h"

enum CGGradientDrawingOptions : unsigned {
    kCGGradientDrawsBeforeStartLocation = 1,
    kCGGradientDrawsAfterEndLocation = 2,
};

class CGGradient final : public NSObject {
public:
    struct Stop {
        CGFloat location = 0;
        CGColorRef color;
    };

    // nullptr without colours or when locations are given but not one per colour.
    static std::shared_ptr<CGGradient> createWithColors(std::vector<CGColorRef> colors,
                                                        std::vector<CGFloat> locations = {});
    const std::vector<Stop>& stops() const { return stops_; }

    explicit CGGradient(std::vector<Stop> stops) : stops_(std::move(stops)) {}

private:
    std::vector<Stop> stops_;
};

using CGGradientRef = std::shared_ptr<CGGradient>;
