/*
 * Builds a gradient's stop list from colours and optional locations, returning nullptr for empty
 * or mismatched input.
 */
#include "platform/graphics/CGGradient.h"

std::shared_ptr<CGGradient> CGGradient::createWithColors(std::vector<CGColorRef> colors,
                                                         std::vector<CGFloat> locations) {
    if (colors.empty() || (!locations.empty() && locations.size() != colors.size())) return nullptr;
    std::vector<Stop> stops;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Without locations the stops are spread evenly: three colours get 0, 0.5 and 1, and a
        // single colour sits at 0.
        CGFloat location = locations.empty()
                               ? (colors.size() == 1 ? 0 : CGFloat(i) / CGFloat(colors.size() - 1))
                               : locations[i];
        stops.push_back(Stop{location, colors[i]});
    }
    return std::make_shared<CGGradient>(std::move(stops));
}
